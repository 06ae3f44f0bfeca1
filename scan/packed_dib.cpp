/*
 * Creates, inspects and decodes packed DIBs held in one byte block. MakePackedDib writes a 40-byte
 * info header, a colour table and zeroed rows. The width, height and bits readers accept either
 * the 12-byte core header or a longer one. PackedDibRow maps rows counted from the top onto the
 * bottom-up storage. PackedDibToBitmap works out where the pixels start, puts a 14-byte file
 * header in front of the block through a read-only stream, and hands that stream to the BMP
 * reader, so a block is checked the same way a file is.
 */
#include "scan/packed_dib.h"

#include <algorithm>
#include <cstring>

#include "platform/bmp_codec.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {

// Little-endian, as BMP headers store their fields; p must have 4 (or 2) readable bytes.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

constexpr int kFileHeaderSize = 14;
constexpr uint32_t kBitFields = 3, kAlphaBitFields = 6;

// The block read as a BMP file: a file header made up in front of it, the block itself not
// copied.
class TDibFileStream : public TStream {
public:
    TDibFileStream(std::span<const uint8_t> dib, uint32_t pixelOffset) : dib_(dib) {
        std::memset(header_, 0, sizeof header_);
        header_[0] = 'B';
        header_[1] = 'M';
        // The file-size field saturates at UINT32_MAX instead of wrapping for a block near 4 GiB.
        Put32(header_ + 2, uint32_t(std::min<uint64_t>(kFileHeaderSize + dib.size(), UINT32_MAX)));
        Put32(header_ + 10, pixelOffset);
    }
    // Serves the 14 header bytes first, then the block, without copying the block. A read across
    // the boundary takes two passes of the loop: count 20 at position 10 copies 4 header bytes,
    // then 16 block bytes. Near the end it returns fewer bytes than asked for, and 0 past the end.
    int64_t Read(void* buffer, int64_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        int64_t done = 0;
        while (done < count && position_ < Size()) {
            const int64_t chunk = position_ < kFileHeaderSize
                                      ? std::min<int64_t>(count - done, kFileHeaderSize - position_)
                                      : std::min<int64_t>(count - done, Size() - position_);
            const uint8_t* from = position_ < kFileHeaderSize ? header_ + position_
                                                              : dib_.data() + (position_ - kFileHeaderSize);
            std::memcpy(out + done, from, size_t(chunk));
            done += chunk;
            position_ += chunk;
        }
        return done;
    }
    // Writing is refused by reporting no bytes written.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : Size();
        // Clamped to 0..Size, so a seek can never leave the position outside the stream.
        position_ = std::clamp<int64_t>(base + offset, 0, Size());
        return position_;
    }
    int64_t Size() override { return kFileHeaderSize + int64_t(dib_.size()); }

private:
    std::span<const uint8_t> dib_;
    uint8_t header_[kFileHeaderSize];
    int64_t position_ = 0;
};

} // namespace

TPackedDib MakePackedDib(int width, int height, int bits) {
    if (bits != 1 && bits != 8 && bits != 24) throw EInvalidGraphicOperation("Invalid pixel format");
    if (width <= 0 || height <= 0) throw EInvalidGraphicOperation("Invalid image size");
    CheckBitmapSize(width, height, bits);
    // One bit takes a 2-entry table, 8 bits a 256-entry table, and 24 bits none.
    const int entries = bits == 24 ? 0 : 1 << bits;
    const int64_t rowBytes = DIBRowBytes(width, bits);
    TPackedDib dib;
    // The fields left unwritten, compression among them, keep the zeros from resize, and zero
    // compression means plain uncompressed rows.
    dib.Bytes.resize(size_t(kDibInfoHeaderSize + 4 * entries + rowBytes * height));
    uint8_t* h = dib.Bytes.data();
    Put32(h, kDibInfoHeaderSize);
    Put32(h + 4, uint32_t(width));
    Put32(h + 8, uint32_t(height));
    Put16(h + 12, 1);
    Put16(h + 14, uint16_t(bits));
    Put32(h + 20, uint32_t(rowBytes * height));
    Put32(h + 32, uint32_t(entries));
    uint8_t* table = h + kDibInfoHeaderSize;
    if (bits == 1) {
        // Entry 0 is white; entry 1 keeps its zero bytes and is black.
        std::memset(table, 0xFF, 3);
    } else if (bits == 8) {
        // Each grey entry repeats its index in blue, green and red, so pixel value 200 shows as
        // grey 200.
        for (int i = 0; i < 256; ++i) std::memset(table + 4 * i, i, 3);
    }
    return dib;
}

int32_t PackedDibWidth(std::span<const uint8_t> dib) {
    if (dib.size() < 12) return 0;
    // A 12-byte core header has 16-bit width, height and bits at offsets 4, 6 and 10. Longer
    // headers have a 32-bit width and height at 4 and 8, and the bits at 14.
    return U32(dib.data()) == 12 ? U16(dib.data() + 4) : dib.size() >= 16 ? int32_t(U32(dib.data() + 4)) : 0;
}

int32_t PackedDibHeight(std::span<const uint8_t> dib) {
    if (dib.size() < 12) return 0;
    return U32(dib.data()) == 12 ? U16(dib.data() + 6) : dib.size() >= 16 ? int32_t(U32(dib.data() + 8)) : 0;
}

int PackedDibBits(std::span<const uint8_t> dib) {
    if (dib.size() < 12) return 0;
    return U32(dib.data()) == 12 ? U16(dib.data() + 10) : dib.size() >= 16 ? U16(dib.data() + 14) : 0;
}

uint8_t* PackedDibRow(TPackedDib& dib, int y) {
    const int bits = PackedDibBits(dib.Bytes);
    const int32_t width = PackedDibWidth(dib.Bytes), height = PackedDibHeight(dib.Bytes);
    // This only fits blocks laid out by MakePackedDib: a 40-byte header and a full table for 1 or
    // 8 bits.
    if (y < 0 || y >= height) throw EInvalidGraphicOperation("Scan line index out of range");
    const int64_t rowBytes = DIBRowBytes(width, bits);
    const int64_t tableBytes = bits == 24 ? 0 : 4 * (int64_t(1) << bits);
    // Rows are stored bottom-up, so with height 3, row 0 from the top is the third stored row.
    return dib.Bytes.data() + kDibInfoHeaderSize + tableBytes + rowBytes * (height - 1 - y);
}

TBitmap PackedDibToBitmap(std::span<const uint8_t> dib) {
    if (dib.size() < 16) throw EInvalidGraphic("Bitmap image is not valid");
    const uint32_t headerSize = U32(dib.data());
    // Pixel offset = file header + info header + any masks + colour table. Core-header table
    // entries take 3 bytes each, and those of other headers take 4.
    int64_t offset = kFileHeaderSize + int64_t(headerSize);
    if (headerSize == 12) {
        const int bits = U16(dib.data() + 10);
        if (bits <= 8) offset += 3 * (int64_t(1) << bits);
    } else if (headerSize >= 40 && dib.size() >= 40) {
        const int bits = U16(dib.data() + 14);
        const uint32_t compression = U32(dib.data() + 16);
        const uint32_t used = U32(dib.data() + 32);
        // A plain 40-byte header with bit-field compression is followed by three masks (12 bytes),
        // or by four with alpha (16 bytes).
        if (headerSize == 40 && compression == kBitFields) offset += 12;
        if (headerSize == 40 && compression == kAlphaBitFields) offset += 16;
        // A non-zero count of used colours sets the table length. Otherwise it is 2^bits up to 8
        // bits, and 0 above that.
        offset += 4 * (used ? int64_t(used) : bits <= 8 ? int64_t(1) << bits : 0);
    }
    // An offset beyond the block is refused by the reader as misplaced pixel data.
    const uint32_t pixelOffset = uint32_t(std::min<int64_t>(offset, UINT32_MAX));
    TDibFileStream stream(dib, pixelOffset);
    try {
        return ReadBMP(stream);
    } catch (const EStreamError&) {
        throw EInvalidGraphic("Bitmap image is not valid");
    }
}

} // namespace zapic
