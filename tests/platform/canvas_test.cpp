/*
 * Tests TCanvas operations drawn into TBitmaps: fills under a clip rectangle, raster copy modes,
 * monochrome copies, nearest and smooth stretching, masked copies and Draw. Picture builds a
 * bitmap from rows of colours and converts it to the requested format. Rows reads any bitmap back
 * as colours, and Noise fills a bitmap with seeded random bytes so runs repeat. Most tests compare
 * whole pictures with fixed values. One instead compares different copy paths against each other.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/bitmap.h"
#include "platform/canvas.h"

using namespace zapic;

namespace {

constexpr TColor K = RGB(0, 0, 0), W = RGB(255, 255, 255), R = RGB(255, 0, 0), G = RGB(0, 255, 0),
                 B = RGB(0, 0, 255);

// A bitmap from rows of colours, top row first.
TBitmap Picture(std::vector<std::vector<TColor>> rows, TPixelFormat format = TPixelFormat::pf24bit) {
    // Pixels are set at 24 bits, where colours are exact, and only then converted, so indexed
    // formats get their nearest colours. Width comes from the first row, so rows must be non-empty
    // and of equal length.
    TBitmap bitmap(int(rows[0].size()), int(rows.size()), TPixelFormat::pf24bit);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) bitmap.SetPixelColor(int(x), int(y), rows[y][x]);
    bitmap.SetPixelFormat(format);
    return bitmap;
}

std::vector<std::vector<TColor>> Rows(const TBitmap& bitmap) {
    std::vector<std::vector<TColor>> rows(size_t(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) rows[size_t(y)].push_back(bitmap.PixelColor(x, y));
    return rows;
}

TBitmap Noise(int width, int height, unsigned seed) {
    TBitmap bitmap(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i) bitmap.ScanLine(y)[i] = uint8_t(random());
    return bitmap;
}

} // namespace

TEST(Canvas, FillRectPaintsInsideTheClipRectangleOnly) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit}) {
        SCOPED_TRACE(int(format));
        // New bitmaps start black.
        TBitmap bitmap(11, 3, format);
        TCanvas& canvas = bitmap.Canvas();
        canvas.BrushColor = W;
        canvas.SetClipRect(Rect(2, 0, 10, 2));
        // The fill reaches far outside the bitmap, but the clip of columns 2..10 and rows 0..2
        // leaves only row 1, columns 2 to 9. Row 0 is above the fill and row 2 below the clip.
        canvas.FillRect(Rect(-5, 1, 50, 9));
        std::vector<TColor> middle(11, K), bottom(11, K);
        for (int x = 2; x < 10; ++x) middle[size_t(x)] = W;
        EXPECT_EQ(Rows(bitmap), (std::vector<std::vector<TColor>>{std::vector<TColor>(11, K), middle, bottom}));
        canvas.ResetClipRect();
        // After the reset the clip is the whole 11x3 bitmap.
        EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 11, 3));
    }
}

TEST(Canvas, RasterOperationsCombineSourceAndDestination) {
    // Expected values are per-channel bit operations on s and d. For red: 0xF0 & 0x3C = 0x30, 0xF0
    // | 0x3C = 0xFC, 0xF0 ^ 0x3C = 0xCC, and NOT 0xF0 = 0x0F.
    const TColor s = RGB(0xF0, 0x0F, 0x55), d = RGB(0x3C, 0x3C, 0xFF);
    const struct {
        TCopyMode mode;
        TColor expected;
    } cases[] = {
        {TCopyMode::cmSrcCopy, s},
        {TCopyMode::cmSrcAnd, RGB(0x30, 0x0C, 0x55)},
        {TCopyMode::cmSrcPaint, RGB(0xFC, 0x3F, 0xFF)},
        {TCopyMode::cmNotSrcCopy, RGB(0x0F, 0xF0, 0xAA)},
        {TCopyMode::cmSrcInvert, RGB(0xCC, 0x33, 0xAA)},
        {TCopyMode::cmWhiteness, W},
        {TCopyMode::cmBlackness, K},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(uint32_t(c.mode));
        for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
            TBitmap source = Picture({{s, s}});
            TBitmap dest = Picture({{d, d, d}}, format);
            dest.Canvas().CopyMode = c.mode;
            // Destination pixels 1 and 2 are written; pixel 0 keeps d.
            dest.Canvas().CopyRect(Rect(1, 0, 3, 1), source.Canvas(), Rect(0, 0, 2, 1));
            EXPECT_EQ(Rows(dest), (std::vector<std::vector<TColor>>{{d, c.expected, c.expected}}));
        }
    }
}

TEST(Canvas, MonochromeCopiesWorkOnBitsAndTakeColoursFromTheCanvas) {
    TBitmap mask(10, 1, TPixelFormat::pf1bit);
    // Bits are set for pixels 0, 1, 6, 7 and 9.
    mask.ScanLine(0)[0] = 0xC3;
    mask.ScanLine(0)[1] = 0x40;

    // Mono to mono: the inverted mask, bit for bit, whatever the colour tables.
    TBitmap inverted(10, 1, TPixelFormat::pf1bit);
    // A blue-then-red table, to show the copy works on bits and ignores tables.
    inverted.SetColorTable({{0, 0, 255, 0}, {255, 0, 0, 0}});
    inverted.Canvas().CopyMode = TCopyMode::cmNotSrcCopy;
    inverted.Canvas().CopyRect(Rect(0, 0, 10, 1), mask.Canvas(), Rect(0, 0, 10, 1));
    // Inverting 0xC3 gives 0x3C. In byte 1 pixel 8 becomes set and pixel 9 clear, read through the
    // top two bits only.
    EXPECT_EQ(inverted.ScanLine(0)[0], 0x3C);
    EXPECT_EQ(inverted.ScanLine(0)[1] & 0xC0, 0x80);

    // Mono to colour: 0 bits take the text colour, 1 bits the brush colour.
    TBitmap colour(4, 1);
    colour.Canvas().TextColor = R;
    colour.Canvas().BrushColor = G;
    // Pixels 0 to 3 carry bits 1, 1, 0, 0, so green, green, red, red.
    colour.Canvas().CopyRect(Rect(0, 0, 4, 1), mask.Canvas(), Rect(0, 0, 4, 1));
    EXPECT_EQ(Rows(colour), (std::vector<std::vector<TColor>>{{G, G, R, R}}));
}

TEST(Canvas, NearestStretchRepeatsAndPicksWholePixels) {
    TBitmap source = Picture({{R, G}, {B, W}});
    TBitmap big(4, 4);
    // Doubling 2x2 to 4x4 repeats each source pixel as a 2x2 block.
    big.Canvas().StretchCopy(Rect(0, 0, 4, 4), source, Rect(0, 0, 2, 2));
    EXPECT_EQ(Rows(big), (std::vector<std::vector<TColor>>{{R, R, G, G}, {R, R, G, G}, {B, B, W, W}, {B, B, W, W}}));

    TBitmap wide = Picture({{R, G, B, W}});
    TBitmap half(2, 1);
    half.Canvas().StretchCopy(Rect(0, 0, 2, 1), wide, Rect(0, 0, 4, 1));
    // Halving 4 pixels to 2 takes source pixels 1 and 3 whole rather than averaging pairs.
    EXPECT_EQ(Rows(half), (std::vector<std::vector<TColor>>{{G, W}}));

    TBitmap mirrored(4, 1);
    // A rectangle whose left is greater than its right mirrors the copy.
    mirrored.Canvas().StretchCopy(Rect(4, 0, 0, 1), wide, Rect(0, 0, 4, 1));
    EXPECT_EQ(Rows(mirrored), (std::vector<std::vector<TColor>>{{W, B, G, R}}));
}

TEST(Canvas, StretchLeavesPixelsWithoutSourceUntouched) {
    TBitmap source = Picture({{R, G}});
    TBitmap dest = Picture({{K, K, K, K}});
    // The source rectangle reaches one pixel left of the bitmap.
    dest.Canvas().StretchCopy(Rect(0, 0, 3, 1), source, Rect(-1, 0, 2, 1));
    // Destination pixel 0 maps to source x = -1, which does not exist, so it keeps black; pixel 3
    // lies outside the destination rectangle.
    EXPECT_EQ(Rows(dest), (std::vector<std::vector<TColor>>{{K, R, G, K}}));
}

TEST(Canvas, OverlappingCopyWithinOneBitmapReadsTheOriginal) {
    TBitmap bitmap = Picture({{R, G, B, W}});
    bitmap.Canvas().CopyRect(Rect(1, 0, 4, 1), bitmap.Canvas(), Rect(0, 0, 3, 1));
    // Copying pixels 0..2 one place right gives R R G B. Reading already-written pixels would
    // instead smear red across the row.
    EXPECT_EQ(Rows(bitmap), (std::vector<std::vector<TColor>>{{R, R, G, B}}));
}

TEST(Canvas, EveryCopyPathAgreesWithTheGeneralOne) {
    // The same-format byte path (24 to 24), the colour path (24 to 32), and an 8-bit source
    // through both must agree pixel for pixel, over odd sizes and clipping.
    TBitmap source = Noise(37, 23, 7);
    // Rectangles larger than the source, off the left edge, mirrored, and equal in size, all cut
    // by the one-pixel clip border.
    const TRect destRects[] = {Rect(0, 0, 61, 19), Rect(-3, 2, 11, 40), Rect(50, 0, 5, 15), Rect(0, 0, 37, 23)};
    for (const TRect& r : destRects) {
        // A trace label built from each rectangle's left and right edges.
        SCOPED_TRACE(r.Left * 1000 + r.Right);
        // The same noise goes into a 24-bit and a 32-bit target; comparing colours rather than
        // bytes makes the two formats comparable.
        TBitmap fast(55, 30, TPixelFormat::pf24bit), general(55, 30, TPixelFormat::pf32bit);
        fast.Canvas().SetClipRect(Rect(1, 1, 54, 29));
        general.Canvas().SetClipRect(Rect(1, 1, 54, 29));
        fast.Canvas().StretchCopy(r, source, Rect(2, 1, 35, 22));
        general.Canvas().StretchCopy(r, source, Rect(2, 1, 35, 22));
        EXPECT_EQ(Rows(fast), Rows(general));
    }
    TBitmap indexed = source;
    indexed.SetPixelFormat(TPixelFormat::pf8bit);
    TBitmap sameTable(40, 40, TPixelFormat::pf8bit), colours(40, 40, TPixelFormat::pf24bit);
    // The 8-bit source copied into an 8-bit and a 24-bit target must give the same colours.
    sameTable.Canvas().StretchCopy(Rect(0, 0, 40, 40), indexed, Rect(0, 0, 37, 23));
    colours.Canvas().StretchCopy(Rect(0, 0, 40, 40), indexed, Rect(0, 0, 37, 23));
    EXPECT_EQ(Rows(sameTable), Rows(colours));
}

TEST(Canvas, SmoothStretchAveragesAndKeepsFlatAreasFlat) {
    TBitmap flat = Picture({{RGB(10, 200, 90), RGB(10, 200, 90), RGB(10, 200, 90)}});
    // The third rectangle is mirrored in both directions. Only Rect(0, 0, 2, 1) leaves (5, 3)
    // outside the copy, where the new bitmap's black stays.
    for (TRect r : {Rect(0, 0, 7, 5), Rect(0, 0, 2, 1), Rect(6, 4, 0, 0)}) {
        TBitmap out(7, 5);
        out.Canvas().StretchMode = TStretchMode::smSmooth;
        out.Canvas().StretchCopy(r, flat, Rect(0, 0, 3, 1));
        EXPECT_EQ(out.PixelColor(1, 0), RGB(10, 200, 90));
        EXPECT_EQ(out.PixelColor(5, 3), r.Right == 2 ? K : RGB(10, 200, 90));
    }

    TBitmap stripes = Picture({{K, W, K, W}}, TPixelFormat::pf8bit);
    TBitmap grey(1, 1);
    grey.Canvas().StretchMode = TStretchMode::smSmooth;
    grey.Canvas().StretchCopy(Rect(0, 0, 1, 1), stripes, Rect(0, 0, 4, 1));
    // Two black and two white pixels averaged into one give mid grey, about 128, allowing one step
    // of rounding.
    EXPECT_NEAR(GetGValue(grey.PixelColor(0, 0)), 128, 1);

    // Enlarging a black-to-white step gives a ramp that never goes back.
    TBitmap step = Picture({{K, W}});
    TBitmap ramp(8, 1);
    ramp.Canvas().StretchMode = TStretchMode::smSmooth;
    ramp.Canvas().StretchCopy(Rect(0, 0, 8, 1), step, Rect(0, 0, 2, 1));
    EXPECT_EQ(ramp.PixelColor(0, 0), K);
    EXPECT_EQ(ramp.PixelColor(7, 0), W);
    // Each pixel's red is no less than its left neighbour's, so smoothing must not overshoot
    // between the two ends.
    for (int x = 1; x < 8; ++x) EXPECT_LE(GetRValue(ramp.PixelColor(x - 1, 0)), GetRValue(ramp.PixelColor(x, 0)));
}

TEST(Canvas, MaskedCopyKeepsTheDestinationWhereTheMaskIsSet) {
    TBitmap source = Picture({{R, G}, {B, R}});
    TBitmap mask(2, 2, TPixelFormat::pf1bit);
    mask.ScanLine(0)[0] = 0x40; // keep under (1, 0)
    mask.ScanLine(1)[0] = 0x80; // keep under (0, 1)
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(int(format));
        TBitmap same = Picture({{W, W}, {W, W}}, format);
        // Set mask bits keep the destination: white stays at (1, 0) and (0, 1), and the source
        // shows elsewhere.
        same.Canvas().MaskedStretchCopy(Rect(0, 0, 2, 2), source, Rect(0, 0, 2, 2), mask);
        EXPECT_EQ(Rows(same), (std::vector<std::vector<TColor>>{{R, W}, {W, R}}));

        TBitmap doubled = Picture({{K, K, K, K}, {K, K, K, K}}, format);
        // The 2x2 mask is stretched with the source. In row 0 the kept half is x = 2..3, and in
        // row 1 it is x = 0..1.
        doubled.Canvas().MaskedStretchCopy(Rect(0, 0, 4, 2), source, Rect(0, 0, 2, 2), mask);
        EXPECT_EQ(Rows(doubled), (std::vector<std::vector<TColor>>{{R, R, K, K}, {K, K, R, R}}));
    }
    // Smooth: an empty mask is a plain copy, a full one changes nothing.
    TBitmap noise = Noise(9, 7, 3);
    // none has all bits zero; all is filled white, which sets every bit under the default
    // black-then-white table.
    TBitmap none(9, 7, TPixelFormat::pf1bit), all(9, 7, TPixelFormat::pf1bit);
    all.Canvas().BrushColor = W;
    all.Canvas().FillRect(Rect(0, 0, 9, 7));
    TBitmap masked = Picture({{K}}), plain = Picture({{K}}), kept = Picture({{G}});
    for (TBitmap* b : {&masked, &plain, &kept}) {
        // Growing the one-pixel pictures fills the new area white, so each starts as its (0, 0)
        // colour with white elsewhere.
        b->SetSize(5, 4);
        b->Canvas().StretchMode = TStretchMode::smSmooth;
    }
    masked.Canvas().MaskedStretchCopy(Rect(0, 0, 5, 4), noise, Rect(0, 0, 9, 7), none);
    plain.Canvas().StretchCopy(Rect(0, 0, 5, 4), noise, Rect(0, 0, 9, 7));
    EXPECT_EQ(Rows(masked), Rows(plain));
    TBitmap before = kept;
    // With every mask bit set, nothing of the source reaches kept.
    kept.Canvas().MaskedStretchCopy(Rect(0, 0, 5, 4), noise, Rect(0, 0, 9, 7), all);
    EXPECT_EQ(Rows(kept), Rows(before));
}

TEST(Canvas, DrawPlacesGraphicsAtTheirSizeOrStretched) {
    TBitmap sprite = Picture({{R, G}});
    TBitmap dest(4, 2);
    // Draw copies at natural size with the sprite's top-left at (1, 1).
    dest.Canvas().Draw(1, 1, sprite);
    EXPECT_EQ(Rows(dest), (std::vector<std::vector<TColor>>{{K, K, K, K}, {K, R, G, K}}));
    // StretchDraw into a 4x1 rectangle doubles each pixel across the top row and leaves row 1 as
    // it was.
    dest.Canvas().StretchDraw(Rect(0, 0, 4, 1), sprite);
    EXPECT_EQ(Rows(dest), (std::vector<std::vector<TColor>>{{R, R, G, G}, {K, R, G, K}}));
}
