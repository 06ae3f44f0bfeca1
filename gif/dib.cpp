/*
 * Builds BMP images in memory for TBitmap. On the first RowBits, TDIBWriter allocates one buffer
 * laid out as a BMP file. It writes the info header and, for pf8bit, the colour table, then lets
 * callers fill rows. At hand-over it completes the file header and loads the whole stream into the
 * target bitmap. TDIBReader only switches the target's pixel format and hands out its scan lines.
 */
#include "gif/dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "gif/gif_exception.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {
// Little-endian, the byte order of BMP headers.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
} // namespace

void PaletteToRGBQuads(uint8_t* entries, int count) {
    for (int i = 0; i < count; ++i, entries += 4) {
        std::swap(entries[0], entries[2]);
        entries[3] = 0;
    }
}

TDIBReader::TDIBReader(TBitmap& target, TPixelFormat format) : TDIB(target, format) {
    target.SetPixelFormat(format);
}

TDIBWriter::TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, const TPalette* palette)
    : TDIB(target, format), palette_(palette), height_(height), width_(width), stride_(0),
      uncaughtAtCreation_(std::uncaught_exceptions()) {
    if (format != TPixelFormat::pf8bit && format != TPixelFormat::pf24bit)
        throw GIFException("Unsupported PixelFormat");
    if (width <= 0 || height == 0) throw GIFException("Invalid image dimensions");
    // Rows are padded to 32 bits: a width of 3 at 24 bits is 9 bytes, rounded up to 12.
    stride_ = AlignedRowBytes(width, format == TPixelFormat::pf8bit ? 8 : 24, 32);
}

TDIBWriter::~TDIBWriter() noexcept(false) {
    // Hands over only if no exception has started unwinding since construction. Comparing counts
    // keeps this right even for a writer created inside an unwinding destructor.
    if (Allocated() && std::uncaught_exceptions() <= uncaughtAtCreation_) HandOver();
    ReleaseDIB();
}

void TDIBWriter::AllocateDIB() {
    ReleaseDIB();
    const int bits = TargetFormat == TPixelFormat::pf8bit ? 8 : 24;
    // A negative height asks for top-down rows; the row count is its magnitude.
    const int64_t rows = std::abs(int64_t(height_));
    headerBlockSize_ = TargetFormat == TPixelFormat::pf8bit ? InfoHeaderSize + 256 * 4 : InfoHeaderSize;
    try {
        CheckBitmapSize(width_, rows, bits);
        pixelBlockSize_ = stride_ * rows;
        file_.resize(size_t(FileHeaderSize + headerBlockSize_ + pixelBlockSize_));
    } catch (const EOutOfResources&) {
        ReleaseDIB();
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    } catch (const std::bad_alloc&) {
        ReleaseDIB();
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    }
    headerBlock_ = file_.data() + FileHeaderSize;
    pixelBlock_ = headerBlock_ + headerBlockSize_;

    uint8_t* h = headerBlock_;
    std::memset(h, 0, size_t(headerBlockSize_));
    Put32(h + 0, InfoHeaderSize);
    Put32(h + 4, uint32_t(width_));
    Put32(h + 8, uint32_t(height_));
    Put16(h + 12, 1);
    Put16(h + 14, uint32_t(bits));
    if (TargetFormat == TPixelFormat::pf8bit) {
        int copied = 0;
        if (palette_ && palette_->EntryCount() > 0) {
            uint8_t* table = h + InfoHeaderSize;
            // Up to 256 four-byte entries are copied straight into the table and then converted in
            // place.
            copied = palette_->GetEntries(0, 256, reinterpret_cast<TPaletteEntry*>(table));
            PaletteToRGBQuads(table, copied);
        }
        // The colour-used field at offset 32 declares all 256 entries; the colour-important field
        // at offset 36 gives the number actually copied.
        Put32(h + 32, 256);
        Put32(h + 36, uint32_t(copied));
    }
}

void TDIBWriter::ReleaseDIB() {
    file_.clear();
    file_.shrink_to_fit();
    headerBlock_ = pixelBlock_ = nullptr;
}

uint8_t* TDIBWriter::RowBits(int row) {
    if (!pixelBlock_) AllocateDIB();
    if (!pixelBlock_) throw GIFException("Image has no DIB");
    const int rows = std::abs(height_);
    if (row < 0 || row >= rows) throw EInvalidGraphicOperation("Scan line index out of range");
    // Bottom-up DIBs store the last picture row first: with height 4, row 0 lives in physical row
    // 3.
    const int physical = height_ > 0 ? height_ - row - 1 : row;
    return pixelBlock_ + physical * stride_;
}

void TDIBWriter::HandOver() {
    if (!Allocated()) return;
    const int64_t total = int64_t(file_.size());
    uint8_t* f = file_.data();
    // The BMP file signature.
    Put16(f + 0, 0x4D42);
    Put32(f + 2, uint32_t(total));
    Put32(f + 6, 0);
    // Pixel data begins after the file header and the header block.
    Put32(f + 10, uint32_t(headerBlockSize_ + FileHeaderSize));
    // Clearing the pointers makes Allocated false, so the destructor does not hand over a second
    // time.
    headerBlock_ = pixelBlock_ = nullptr;
    TMemoryStream stream(std::move(file_));
    file_ = {};
    stream.SetPosition(0);
    TargetBitmap->LoadFromStream(stream);
}

} // namespace zapic
