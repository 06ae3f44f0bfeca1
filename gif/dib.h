#pragma once
// Row access to device-independent bitmaps. The codec never paints pixel by pixel through a
// canvas: it fills the rows of a DIB in memory and hands the finished picture to a TBitmap
// (TDIBWriter), or reads the rows of a TBitmap converted to the format it wants (TDIBReader).
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/palette.h"

namespace zapic {

// Bytes of a row of `width` pixels at `bits` each, rounded up to whole `alignBits` units
// (a power of two).
constexpr int64_t AlignedRowBytes(int64_t width, int bits, int alignBits) {
    return ((width * bits + alignBits - 1) & ~int64_t(alignBits - 1)) / 8;
}

// Rewrites `count` palette entries (red, green, blue, flags) in place as colour-table entries
// (blue, green, red, 0).
void PaletteToRGBQuads(uint8_t* entries, int count);

inline void SetPixelFormat(TBitmap& bitmap, TPixelFormat format) { bitmap.SetPixelFormat(format); }
inline TPixelFormat GetPixelFormat(const TBitmap& bitmap) { return bitmap.PixelFormat(); }

class TDIB {
public:
    TDIB(TBitmap& target, TPixelFormat format) : TargetBitmap(&target), TargetFormat(format) {}
    virtual ~TDIB() noexcept(false) = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    // First byte of pixel row `row`, rows numbered from the top of the picture.
    virtual uint8_t* RowBits(int row) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    TPixelFormat Format() const { return TargetFormat; }

protected:
    TBitmap* TargetBitmap;  // not owned
    TPixelFormat TargetFormat;
};

// Converts the bitmap to the requested format (for good) and hands out its own rows.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& target, TPixelFormat format);
    uint8_t* RowBits(int row) override { return TargetBitmap->ScanLine(row); }
    int Width() const override { return TargetBitmap->Width(); }
    int Height() const override { return TargetBitmap->Height(); }
};

// Builds a pf8bit (colour table from the palette) or pf24bit DIB; the first RowBits allocates
// it. The pixels reach the target bitmap, as one BMP stream into its LoadFromStream, when the
// writer is handed over: explicitly through HandOver, or at destruction unless an exception is
// unwinding (the caller then drops the half-built target anyway). A failing hand-over throws
// from the destructor, so a writer lives on the stack; one held by a smart pointer is handed
// over explicitly first. Pixel memory is not cleared: callers write every pixel they use.
class TDIBWriter : public TDIB {
public:
    static constexpr int InfoHeaderSize = 40;
    static constexpr int FileHeaderSize = 14;

    // Raises GIFException "Unsupported PixelFormat" for anything but pf8bit and pf24bit, then
    // "Invalid image dimensions" for a width or height of 0 (or a negative width). A negative
    // height asks for a top-down DIB.
    TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, const TPalette* palette);
    ~TDIBWriter() noexcept(false) override;

    // Raises EInvalidGraphicOperation "Scan line index out of range" outside 0..|Height|-1.
    uint8_t* RowBits(int row) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int64_t RowStride() const { return stride_; }
    bool Allocated() const { return pixelBlock_ != nullptr; }

    // Delivers the DIB to the target bitmap and releases it; does nothing when no row was
    // ever requested (the target stays as it was).
    void HandOver();

    // The header block: BITMAPINFOHEADER and, for pf8bit, the 256-entry colour table.
    const uint8_t* HeaderBlock() const { return headerBlock_; }
    int HeaderBlockSize() const { return headerBlockSize_; }
    int64_t PixelBlockSize() const { return pixelBlockSize_; }

private:
    void AllocateDIB();
    void ReleaseDIB();

    // One buffer laid out as the BMP file: file header, header block, pixel block, so the
    // hand-over moves it into the stream instead of copying it.
    std::vector<uint8_t> file_;
    uint8_t* headerBlock_ = nullptr;
    uint8_t* pixelBlock_ = nullptr;
    int headerBlockSize_ = 0;
    int64_t pixelBlockSize_ = 0;
    const TPalette* palette_;  // not owned
    int height_;
    int width_;
    int64_t stride_;
    int uncaughtAtCreation_;
};

} // namespace zapic
