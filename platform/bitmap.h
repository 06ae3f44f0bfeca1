#pragma once
// Device-independent bitmaps in memory, the picture every format converts to and from.
// Pixels are kept as a bottom-up DIB (row 0 of memory is the bottom row), rows padded to
// 4 bytes; ScanLine hides that order behind top-down row numbers.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphic.h"
#include "platform/palette.h"

namespace zapic {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TTransparentMode { tmAuto, tmFixed };
// What the fourth byte of pf32bit pixels means: nothing, or straight (not premultiplied) alpha.
enum class TAlphaFormat { afIgnored, afDefined };

int BitsPerPixel(TPixelFormat format);
bool IsIndexed(TPixelFormat format);
// Bytes of one row of `width` pixels at `bits` per pixel, padded to 4 bytes.
int64_t DIBRowBytes(int64_t width, int bits);

// The one gate for pixel memory: every bitmap allocation asks here first.
struct TBitmapLimits {
    // As wide or high as a GIF or JPEG can say.
    static constexpr int MaxDimension = 65535;
    static constexpr int64_t MaxPixelBytes = int64_t(1) << 30;
};
// What one load of a many-picture file may spend on pixels: a quarter of the machine's physical
// memory, at least MaxPixelBytes.
int64_t LoadPixelBudget();
// Raises EOutOfResources when width x height at `bits` per pixel is beyond the limits.
void CheckBitmapSize(int64_t width, int64_t height, int bits);
// The colour table of DefaultPaletteForBits(bits).
std::vector<TRGBQuad> DefaultColorTable(int bits);

class TCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    // New pixels are zero (black, or index 0); indexed formats get the default colour table
    // for their depth.
    TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);
    ~TBitmap() override;
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    // Moves the picture (size, format, pixels, colour table, transparency); the target keeps
    // its own canvas and event handlers.
    TBitmap(TBitmap&& other);
    TBitmap& operator=(TBitmap&& other);

    const TBitmap* AsBitmap() const override { return this; }
    using TGraphic::AsBitmap;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int value) override { SetSize(value, height_); }
    void SetHeight(int value) override { SetSize(width_, value); }
    // Resizes, keeping the overlapping top-left pixels; new pixels are white (the nearest
    // entry to white in indexed formats), the platform's fill for a newly sized bitmap.
    void SetSize(int width, int height);

    // pfDevice reads as pf24bit here: the "device" format of this platform is 24-bit.
    TPixelFormat PixelFormat() const { return format_; }
    // Converts the pixels. To indexed formats each colour maps to the nearest palette entry
    // (the current palette when it has entries, else the platform's default for the depth).
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return format_ == TPixelFormat::pf1bit; }

    // Row access; rows are numbered top-down. Raises EInvalidGraphicOperation
    // "Scan line index out of range" for a row outside the bitmap.
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;
    int RowBytes() const { return rowBytes_; }
    // The whole pixel block, bottom-up, RowBytes() * Height() bytes.
    uint8_t* Bits() { return pixels_.data(); }
    const uint8_t* Bits() const { return pixels_.data(); }
    // 16-bit layout: pf15bit is 5-5-5, pf16bit 5-6-5 (as BI_BITFIELDS masks).

    // The colour table of indexed formats (size <= 2^bits), shared with Palette().
    const std::vector<TRGBQuad>& ColorTable() const { return colorTable_; }
    void SetColorTable(std::vector<TRGBQuad> table);
    const TPalette* Palette() const override;
    // Replaces the colour table by the palette's entries (none clears it). The pixels keep
    // their indices.
    void SetPalette(const TPalette* palette);

    // Colour of one pixel, as the canvas reads and writes it (indexed formats look up and
    // choose the nearest entry).
    TColor PixelColor(int x, int y) const;
    void SetPixelColor(int x, int y, TColor color);

    TCanvas& Canvas();

    bool Transparent() const override { return TGraphic::Transparent(); }
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode mode) { transparentMode_ = mode; }
    // tmAuto: the colour of the bottom-left pixel; tmFixed: the colour set.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    // A pf1bit bitmap of the same size: 1 where the pixel has the transparent colour.
    std::unique_ptr<TBitmap> Mask() const;

    // afDefined: the pixels of a pf32bit bitmap carry straight alpha, as decoders of pictures with
    // transparency leave it; other formats and conversions ignore it.
    TAlphaFormat AlphaFormat() const { return alphaFormat_; }
    void SetAlphaFormat(TAlphaFormat value) { alphaFormat_ = value; }
    bool HasAlpha() const { return alphaFormat_ == TAlphaFormat::afDefined && format_ == TPixelFormat::pf32bit; }

    // Frees the pixels; the bitmap becomes empty (0 x 0).
    void Clear();

    void Assign(const TPersistent& source) override;
    // Stretches the picture into rect with the canvas's copy and stretch modes; a transparent
    // bitmap leaves the canvas showing where its Mask() has 1 bits.
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // BMP file: file header, then any of the info headers the platform knows.
    void LoadFromStream(TStream& stream) override;
    // BMP file in the bitmap's own pixel format.
    void SaveToStream(TStream& stream) const override;

    const char* ClassName() const override { return "TBitmap"; }

    // Notifies OnChange listeners after direct pixel writes through ScanLine.
    void NotifyChanged() { Changed(); }
    bool AssignTo(TPersistent& destination) const override;

private:
    void Allocate(int width, int height, TPixelFormat format);

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pf24bit;
    int rowBytes_ = 0;
    TPixelBlock pixels_;
    std::vector<TRGBQuad> colorTable_;
    mutable std::unique_ptr<TPalette> paletteCache_;
    std::unique_ptr<TCanvas> canvas_;
    TTransparentMode transparentMode_ = TTransparentMode::tmAuto;
    TColor transparentColor_ = clDefault;
    TAlphaFormat alphaFormat_ = TAlphaFormat::afIgnored;
};

// The graphic itself when it is a bitmap, taken out of `graphic`; null (and `graphic` left as
// it was) for any other.
std::unique_ptr<TBitmap> TakeIfBitmap(std::unique_ptr<TGraphic>& graphic);

} // namespace zapic
