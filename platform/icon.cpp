/*
 * Reads icon and cursor files. LoadFromStream takes the rest of the stream, at most 64 MiB, checks
 * the directory, and turns each entry that parses as PNG or DIB into an Entry pointing into the
 * file bytes. Entries are ranked and decoded in that order until one succeeds. DecodeEntry sends
 * PNG through libpng's simplified API, and rewraps a DIB as a BMP file for ReadBMP before building
 * the 1-bit mask. Only a successful decode replaces the stored file, picture and mask, which Draw,
 * AssignTo and SaveToStream then use.
 */
#include "platform/icon.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <png.h>

#include "platform/bmp_codec.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {

// Icon files are small; anything beyond this is not one.
constexpr int64_t MaxIconFileBytes = int64_t(64) << 20;
constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;

// Little-endian reads; callers check that the bytes exist.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Inside the decode loop this is caught per entry; before it, it ends the load.
[[noreturn]] void Fail(const std::string& why) { throw EInvalidGraphic("Invalid icon: " + why); }

// One BMP-encoded entry: a DIB whose height counts the colour rows and the mask rows.
struct Entry {
    // Points into the loaded file's buffer, so an Entry is only good while that buffer lives.
    const uint8_t* data = nullptr;
    size_t size = 0;
    int width = 0;
    // Rows of colour only: half the DIB header's height, or the PNG height.
    int height = 0;
    int bits = 0;
    bool png = false;
};

bool IsPNG(const uint8_t* data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

uint32_t BigU32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// PNG entries rank by the size in their IHDR chunk; their colour is the deepest there is.
bool ParsePNGEntry(const uint8_t* data, size_t size, Entry& entry) {
    // IHDR comes after the 8-byte signature and the chunk's 4-byte length, with the width at 16
    // and the height at 20, big-endian.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    uint32_t width = BigU32(data + 16), height = BigU32(data + 20);
    if (width == 0 || height == 0 || width > uint32_t(TBitmapLimits::MaxDimension) ||
        height > uint32_t(TBitmapLimits::MaxDimension))
        return false;
    entry = {data, size, int(width), int(height), 32, true};
    return true;
}

// Checks the entry's info header; false when it is not a DIB this reader knows.
bool ParseEntry(const uint8_t* data, size_t size, Entry& entry) {
    if (size < 40) return false;
    uint32_t headerSize = U32(data);
    // 40 is the plain info header; 124 is the largest (V5) header.
    if (headerSize < 40 || headerSize > 124 || headerSize > size) return false;
    int32_t width = int32_t(U32(data + 4));
    int32_t height = int32_t(U32(data + 8));
    int bits = int(U16(data + 14));
    uint32_t compression = U32(data + 16);
    // A negative (top-down) height is rejected too. A header height of 64 gives 32 colour rows; an
    // odd 65 gives 32 as well.
    if (width <= 0 || height < 2 || width > TBitmapLimits::MaxDimension || height / 2 > TBitmapLimits::MaxDimension)
        return false;
    if (compression != BI_RGB && compression != BI_BITFIELDS) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    entry = {data, size, width, height / 2, bits, false};
    return true;
}

// Alpha below one half lets the background show, as for the platform's masked drawing.
void MaskFromAlpha(const TBitmap& image, TBitmap& mask) {
    // Reads the alpha byte at offset 3 of each 32-bit pixel, so `image` must be pf32bit. It only
    // sets bits, MSB first: x = 10 sets 0x20 in byte 1.
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        uint8_t* out = mask.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x)
            if (row[4 * x + 3] < 128) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

TBitmap EmptyMask(int width, int height) {
    TBitmap mask(width, height, TPixelFormat::pf1bit);
    // Index 0 black, 1 white; a set bit marks background.
    mask.SetColorTable({{0, 0, 0, 0}, {255, 255, 255, 0}});
    return mask;
}

void DecodePNGEntry(const Entry& e, TBitmap& image, TBitmap& mask) {
    png_image png{};
    // libpng's simplified API needs a zeroed struct with the version set. Release frees it on
    // every exit, including a throw from Fail.
    png.version = PNG_IMAGE_VERSION;
    struct Release {
        png_image* image;
        ~Release() { png_image_free(image); }
    } release{&png};
    if (!png_image_begin_read_from_memory(&png, e.data, e.size)) Fail(std::string("a PNG image is damaged (") + png.message + ")");
    // Checked before the pixel buffer is allocated.
    CheckBitmapSize(png.width, png.height, 32);
    // BGRA puts alpha at byte 3, where MaskFromAlpha reads it.
    png.format = PNG_FORMAT_BGRA;
    TBitmap out(int(png.width), int(png.height), TPixelFormat::pf32bit);
    // A negative stride: the buffer starts with the bottom row, as the bitmap keeps its rows.
    if (!png_image_finish_read(&png, nullptr, out.Bits(), -png_int_32(png.width * 4), nullptr))
        Fail(std::string("a PNG image is damaged (") + png.message + ")");
    mask = EmptyMask(out.Width(), out.Height());
    MaskFromAlpha(out, mask);
    image = std::move(out);
}

// Decodes the colour rows through the BMP reader and the AND mask after them.
void DecodeEntry(const Entry& e, TBitmap& image, TBitmap& mask) {
    if (e.png) {
        DecodePNGEntry(e, image, mask);
        return;
    }
    uint32_t headerSize = U32(e.data);
    uint32_t compression = U32(e.data + 16);
    uint32_t colorsUsed = U32(e.data + 32);
    int64_t tableBytes = 0;
    // Palettes have 2^bits entries of 4 bytes unless colorsUsed names fewer: 4 bits with
    // colorsUsed 0 gives 64 bytes.
    if (e.bits <= 8) {
        int64_t count = int64_t(1) << e.bits;
        if (colorsUsed > 0 && colorsUsed < count) count = colorsUsed;
        tableBytes = count * 4;
    } else if (compression == BI_BITFIELDS && headerSize == 40) {
        tableBytes = 12;
    }
    const int64_t colorOffset = int64_t(headerSize) + tableBytes;
    const int64_t colorBytes = DIBRowBytes(e.width, e.bits) * e.height;
    // The sums are in 64 bits, so a huge header value cannot wrap past the check.
    if (colorOffset + colorBytes > int64_t(e.size)) Fail("an entry is truncated");

    // A BMP file in memory: file header, then the entry with its height halved.
    std::vector<uint8_t> bmp(size_t(14 + colorOffset + colorBytes));
    // BMP file header: "BM", the file size at 2, the pixel offset at 10.
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(&bmp[2], uint32_t(bmp.size()));
    Put32(&bmp[10], uint32_t(14 + colorOffset));
    std::memcpy(&bmp[14], e.data, size_t(colorOffset + colorBytes));
    // The copy's height is the colour rows alone, so the reader does not take the mask rows as
    // picture.
    Put32(&bmp[14 + 8], uint32_t(e.height));
    // biSizeImage is cleared, since the entry's value may count the mask rows the copy leaves out.
    Put32(&bmp[14 + 20], 0);
    TMemoryStream stream(std::move(bmp));
    image = ReadBMP(stream);

    mask = EmptyMask(e.width, e.height);
    bool alphaMask = false;
    // A 32-bit entry whose alpha is all zero relies on its AND mask. Any nonzero alpha makes the
    // alpha the mask.
    if (image.PixelFormat() == TPixelFormat::pf32bit) {
        for (int y = 0; y < e.height && !alphaMask; ++y) {
            const uint8_t* row = image.ScanLine(y);
            for (int x = 0; x < e.width; ++x)
                if (row[4 * x + 3] != 0) {
                    alphaMask = true;
                    break;
                }
        }
    }
    if (alphaMask) {
        MaskFromAlpha(image, mask);
        return;
    }
    // The mask rows lie bottom-up like the colour rows; a mask cut short leaves the rest opaque.
    const int64_t maskOffset = colorOffset + colorBytes;
    const int64_t maskRowBytes = DIBRowBytes(e.width, 1);
    // Non-negative, since the check above put maskOffset within the entry. Entry row r is bitmap
    // row height - 1 - r.
    const int64_t rows = std::min<int64_t>(e.height, (int64_t(e.size) - maskOffset) / maskRowBytes);
    for (int64_t r = 0; r < rows; ++r)
        std::memcpy(mask.ScanLine(int(e.height - 1 - r)), e.data + maskOffset + r * maskRowBytes, size_t(maskRowBytes));
}

} // namespace

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

void TIcon::LoadFromStream(TStream& stream) {
    // Only the bytes from the current position on are read.
    const int64_t size = stream.Size() - stream.Position();
    if (size < 6) Fail("the file is too short");
    if (size > MaxIconFileBytes) Fail("the file is too large");
    std::vector<uint8_t> file(static_cast<size_t>(size));
    stream.ReadBuffer(file.data(), size);

    const uint8_t* d = file.data();
    // Reserved word 0, type 1 (icon) or 2 (cursor).
    if (U16(d) != 0 || (U16(d + 2) != 1 && U16(d + 2) != 2)) Fail("the file is not an icon");
    const int count = int(U16(d + 4));
    if (count == 0) Fail("the icon has no images");
    // A 6-byte header, then 16 bytes per directory entry; count is at most 65535, so this cannot
    // overflow.
    if (6 + int64_t(count) * 16 > size) Fail("the directory is truncated");

    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const uint8_t* dir = d + 6 + i * 16;
        // The directory's width, height and depth fields are not read; the entry's own header
        // gives them.
        uint32_t bytes = U32(dir + 8);
        uint32_t offset = U32(dir + 12);
        if (offset >= uint64_t(size) || bytes == 0) continue;
        // An overstated size is cut at the end of the file: offset 1000 with 5000 bytes in a
        // 3000-byte file gives 2000.
        size_t length = size_t(std::min<uint64_t>(bytes, uint64_t(size) - offset));
        Entry entry;
        if (IsPNG(d + offset, length) ? ParsePNGEntry(d + offset, length, entry) : ParseEntry(d + offset, length, entry))
            entries.push_back(entry);
    }
    if (entries.empty()) Fail("no readable image in the file");

    // Nearest to 32 x 32 first, then the deepest colour; the file's order breaks ties.
    auto distance = [](const Entry& e) { return std::abs(e.width - PreferredSize) + std::abs(e.height - PreferredSize); };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (distance(a) != distance(b)) return distance(a) < distance(b);
        return a.bits > b.bits;
    });

    TBitmap image, mask;
    std::string firstError;
    for (const Entry& entry : entries) {
        try {
            DecodeEntry(entry, image, mask);
            // Members change only here, after a decode succeeded, so a failed load keeps the
            // previous icon. entryCount_ counts the whole directory, unreadable entries included.
            file_ = std::move(file);
            image_ = std::move(image);
            mask_ = std::move(mask);
            bitCount_ = entry.bits;
            entryCount_ = count;
            Changed();
            return;
        } catch (const Exception& e) {
            // The message reported is that of the best-ranked entry; only Exception-derived errors
            // move on to the next entry.
            if (firstError.empty()) firstError = e.what();
        }
    }
    throw EInvalidGraphic(firstError);
}

void TIcon::SaveToStream(TStream& stream) const {
    // Writes the file bytes as read, not a re-encoding.
    if (file_.empty()) throw EInvalidGraphic("Icon image is empty");
    stream.WriteBuffer(file_.data(), int64_t(file_.size()));
}

void TIcon::Assign(const TPersistent& source) {
    if (auto* icon = dynamic_cast<const TIcon*>(&source)) {
        // Self-assignment would otherwise copy members onto themselves.
        if (icon == this) return;
        file_ = icon->file_;
        image_ = icon->image_;
        mask_ = icon->mask_;
        bitCount_ = icon->bitCount_;
        entryCount_ = icon->entryCount_;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

bool TIcon::AssignTo(TPersistent& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (!bitmap || Empty()) return TGraphic::AssignTo(destination);
    TBitmap colours(image_);
    bool ownAlpha = false;
    // The entry's own alpha is used only for a 32-bit entry with some nonzero alpha. Otherwise the
    // colours go to 24-bit and the alpha comes from the mask.
    if (colours.PixelFormat() == TPixelFormat::pf32bit && bitCount_ == 32)
        for (int y = 0; y < colours.Height() && !ownAlpha; ++y)
            for (int x = 0; x < colours.Width() && !ownAlpha; ++x) ownAlpha = colours.ScanLine(y)[4 * x + 3] != 0;
    if (!ownAlpha) colours.SetPixelFormat(TPixelFormat::pf24bit);
    TBitmap out(Width(), Height(), TPixelFormat::pf32bit);
    for (int y = 0; y < Height(); ++y) {
        const uint8_t* in = colours.ScanLine(y);
        // A mask of another size is ignored, leaving every pixel opaque.
        const uint8_t* bits = mask_.Width() == Width() && mask_.Height() == Height() ? mask_.ScanLine(y) : nullptr;
        uint8_t* o = out.ScanLine(y);
        for (int x = 0; x < Width(); ++x, o += 4) {
            if (ownAlpha) {
                std::memcpy(o, in + 4 * x, 4);
                continue;
            }
            std::memcpy(o, in + 3 * x, 3);
            // Mask bit set means transparent: x = 9 tests 0x40 in byte 1.
            o[3] = bits && (bits[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        }
    }
    out.SetAlphaFormat(TAlphaFormat::afDefined);
    *bitmap = std::move(out);
    return true;
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty()) return;
    // The whole picture is stretched into `rect` through the mask.
    canvas.MaskedStretchCopy(rect, image_, Rect(0, 0, Width(), Height()), mask_);
}

} // namespace zapic
