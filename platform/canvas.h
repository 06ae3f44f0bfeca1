#pragma once
// A drawing surface over a bitmap: what the windows and the codecs ask of the platform's
// device contexts, done in software over rows.
#include <cstdint>

#include "platform/types.h"

namespace zapic {

class TBitmap;
class TGraphic;

// Raster operations of the copies the program uses.
enum class TCopyMode : uint32_t {
    cmSrcCopy = 0x00CC0020,
    cmSrcAnd = 0x008800C6,
    cmSrcPaint = 0x00EE0086,
    cmNotSrcCopy = 0x00330008,
    cmSrcInvert = 0x00660046,
    cmWhiteness = 0x00FF0062,
    cmBlackness = 0x00000042,
};

// How stretched copies pick pixels: nearest (colour on colour) or a smooth filter for display.
enum class TStretchMode { smNearest, smSmooth };

class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // A number no other canvas of this run has had, and whether the canvas that had it still
    // lives: lets code that kept a canvas pointer (an animation painter) ask without touching
    // the canvas, which its owner may have freed meanwhile.
    uint64_t Identity() const { return identity_; }
    static bool StillLives(const TCanvas* canvas, uint64_t identity);

    TBitmap& Bitmap() const { return *bitmap_; }
    int Width() const;
    int Height() const;

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Brush colour for fills; also the background colour of monochrome-to-colour copies
    // (0 bits of a pf1bit source become the text colour, 1 bits the brush colour, as GDI maps
    // a monochrome source through the destination's text and background colours).
    TColor BrushColor = clWhite;
    TColor TextColor = clBlack;
    TCopyMode CopyMode = TCopyMode::cmSrcCopy;
    TStretchMode StretchMode = TStretchMode::smNearest;

    // Clipping: every operation paints only inside the clip rectangle.
    void SetClipRect(const TRect& rect);
    void ResetClipRect();
    TRect ClipRect() const;

    void FillRect(const TRect& rect);
    // Copies (and stretches) source's srcRect into destRect with the current CopyMode and
    // StretchMode. A negative width or height mirrors. Source and destination may be the same
    // bitmap, overlapping or not. Destination pixels whose source pixel lies outside the source
    // bitmap are left as they are.
    void CopyRect(const TRect& destRect, const TCanvas& source, const TRect& srcRect);
    void StretchCopy(const TRect& destRect, const TBitmap& source, const TRect& srcRect);
    // Draws a graphic at (x, y) at its own size, or stretched into rect.
    void Draw(int x, int y, const TGraphic& graphic);
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    // Masked copy: where the pf1bit mask (same size as srcRect, addressed like the source) has
    // a 1 bit the destination is kept, where it has 0 the source is copied. Stretches when the
    // rectangles differ in size.
    void MaskedStretchCopy(const TRect& destRect, const TBitmap& source, const TRect& srcRect,
                           const TBitmap& mask);

private:
    TBitmap* bitmap_;
    uint64_t identity_;
    bool clipped_ = false;
    TRect clip_{};
};

} // namespace zapic
