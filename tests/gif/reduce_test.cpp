// ReduceBitmap and the fixed palettes.
#include "gif/reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gif/reduce_palettes.h"

namespace zapic {
namespace {

// Always fills a 24-bit bitmap byte by byte in blue, green, red order, then converts only if
// another format is asked for.
TBitmap Uniform(int width, int height, TColor color, TPixelFormat format = TPixelFormat::pf24bit) {
    TBitmap bitmap(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) p[0] = GetBValue(color), p[1] = GetGValue(color), p[2] = GetRValue(color);
    }
    if (format != TPixelFormat::pf24bit) bitmap.SetPixelFormat(format);
    return bitmap;
}

// A smooth picture with many colours, components within 0..top.
TBitmap Gradient(int width, int height, int top = 255) {
    // Blue grows with x, green with y and red with x + y. For example, at width 23 and top 255, x
    // = 22 gives blue 255 * 22 / 23 = 243.
    TBitmap bitmap(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3)
            p[0] = uint8_t(top * x / width), p[1] = uint8_t(top * y / height), p[2] = uint8_t(top * (x + y) / (width + height));
    }
    return bitmap;
}

// Reads one byte per pixel, so it is meant for 8-bit results.
int CountIndex(const TBitmap& bitmap, int index) {
    int n = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) n += bitmap.ScanLine(y)[x] == index;
    return n;
}

TEST(FixedPalettes, Entries) {
    TPaletteHandle cube = CubePalette216();
    ASSERT_EQ(cube->EntryCount(), 216);
    // Index r * 36 + g * 6 + b with 51 per step: levels 5, 1, 3 give (255, 51, 153).
    EXPECT_EQ(cube->Entry(5 * 36 + 1 * 6 + 3), (TPaletteEntry{255, 51, 153, 0}));
    TPaletteHandle gray = GrayPalette256();
    ASSERT_EQ(gray->EntryCount(), 256);
    EXPECT_EQ(gray->Entry(77), (TPaletteEntry{77, 77, 77, PC_NOCOLLAPSE}));
    EXPECT_EQ(*MonoPalette(), TPalette({{0, 0, 0, PC_NOCOLLAPSE}, {255, 255, 255, PC_NOCOLLAPSE}}));
    TPaletteHandle greys = SystemGrayPalette();
    ASSERT_EQ(greys->EntryCount(), 4);
    EXPECT_EQ(greys->Entry(1), (TPaletteEntry{128, 128, 128, PC_NOCOLLAPSE}));
    EXPECT_EQ(greys->Entry(2), (TPaletteEntry{192, 192, 192, PC_NOCOLLAPSE}));
}

// Twelve cases times three dither modes make 36 reductions. Each must give a 23 x 17 8-bit picture
// whose indices stay below the method's entry count and whose palette is black beyond it. rdOctree
// at 4 bits allows 16 entries, and at 1 bit allows 2.
TEST(ReduceBitmap, EveryMethodGivesAn8BitPictureOverItsPalette) {
    TPaletteHandle given = CreatePalette({{9, 9, 9, 0}, {250, 0, 0, 0}, {0, 0, 250, 0}});
    struct Case { TColorReduction method; int bits; int entries; };
    const Case cases[] = {{rdSystem20, 8, 20},     {rdHalftone, 8, 256}, {rdSystemGray4, 8, 4},
                          {rdMonochrome, 8, 2},    {rdGray256, 8, 256},  {rdCube216, 8, 216},
                          {rdOctree, 4, 16},       {rdOctree, 1, 2},     {rdOctreeSystem, 8, 256},
                          {rdGivenPalette, 8, 3},  {rdImageQuant, 4, 16}, {rdImageQuant, 8, 256}};
    for (const Case& c : cases)
        for (TDitherMode dither : {dtNearest, dtFloydSteinberg, dtStevensonArce}) {
            SCOPED_TRACE(testing::Message() << "method " << int(c.method) << " dither " << int(dither));
            TBitmap source = Gradient(23, 17);
            auto result = ReduceBitmap(source, c.method, dither, c.bits, given.get());
            ASSERT_EQ(result->Width(), 23);
            ASSERT_EQ(result->Height(), 17);
            EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf8bit);
            // The 256-entry colour table holds even when the method uses fewer entries.
            EXPECT_EQ(int(result->ColorTable().size()), 256);  // the writer's full table
            const TPalette* palette = result->Palette();
            ASSERT_NE(palette, nullptr);
            for (int i = c.entries; i < 256; ++i) ASSERT_EQ(palette->Entry(i), (TPaletteEntry{0, 0, 0, 0})) << i;
            int used = 0;
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 23; ++x) used = std::max(used, int(result->ScanLine(y)[x]) + 1);
            EXPECT_LE(used, c.entries);
            // A 24-bit source keeps its format after reduction.
            EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
        }
}

TEST(ReduceBitmap, MidGreyToMonochrome) {
    TBitmap grey = Uniform(64, 32, RGB(128, 128, 128));
    auto nearest = ReduceBitmap(grey, rdMonochrome, dtNearest, 8, nullptr);
    // 128 lies above half of 255, so plain nearest matching turns every pixel white.
    EXPECT_EQ(CountIndex(*nearest, 1), 64 * 32) << "all white";
    EXPECT_EQ(nearest->PixelColor(5, 5), clWhite);

    auto dithered = ReduceBitmap(grey, rdMonochrome, dtFloydSteinberg, 8, nullptr);
    const int white = CountIndex(*dithered, 1), black = CountIndex(*dithered, 0);
    EXPECT_EQ(white + black, 64 * 32);
    // Diffusion mixes the two so that white covers about 128 / 255, roughly 50.2 %, of the pixels,
    // within 1 %.
    EXPECT_NEAR(double(white) / (64 * 32), 128.0 / 255, 0.01);
}

TEST(ReduceBitmap, KnownColoursLandOnTheirEntries) {
    TBitmap red = Uniform(3, 3, RGB(255, 0, 0));
    // Red is cube levels (5, 0, 0), so its index is 5 * 36 = 180.
    EXPECT_EQ(ReduceBitmap(red, rdCube216, dtNearest, 8, nullptr)->ScanLine(1)[1], 5 * 36);
    EXPECT_EQ(ReduceBitmap(red, rdGray256, dtNearest, 8, nullptr)->ScanLine(1)[1], 76);
    EXPECT_EQ(ReduceBitmap(red, rdSystem20, dtNearest, 8, nullptr)->ScanLine(1)[1], 13);
    TPaletteHandle given = CreatePalette({{0, 0, 0, 0}, {0, 0, 255, 0}, {250, 5, 0, 0}});
    // (250, 5, 0) is the given entry nearest pure red. Even with diffusion, the checked pixel
    // lands on index 2 and shows that entry's own colour.
    auto result = ReduceBitmap(red, rdGivenPalette, dtFloydSteinberg, 8, given.get());
    EXPECT_EQ(result->ScanLine(2)[0], 2);
    EXPECT_EQ(result->PixelColor(0, 2), RGB(250, 5, 0));
}

// Four colours in runs of three pixels, shifted by one run per row. The octree has room to keep
// all four, so every pixel must come back exactly as in a copy taken before reduction.
TEST(ReduceBitmap, OctreeKeepsAFewColoursExactly) {
    TBitmap source(9, 7, TPixelFormat::pf24bit);
    // Away from the cells of the system colours, which the lookup fills first with them.
    const TColor colors[] = {RGB(200, 30, 40), RGB(10, 100, 60), RGB(90, 250, 17), RGB(250, 250, 250)};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) source.SetPixelColor(x, y, colors[(x / 3 + y) % 4]);
    TBitmap copy(source);
    for (TColorReduction method : {rdOctree, rdOctreeSystem}) {
        auto result = ReduceBitmap(source, method, dtFloydSteinberg, 8, nullptr);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_EQ(result->PixelColor(x, y), copy.PixelColor(x, y)) << x << "," << y;
    }
}

// A missing palette for rdGivenPalette, a method past the last one, and dither mode 7 each give an
// empty bitmap. A 32-bit source is still converted to 24 bits in each case.
TEST(ReduceBitmap, OutsideTheTablesTheResultIsEmpty) {
    struct Case { const char* name; TColorReduction method; TDitherMode dither; bool palette; };
    const Case cases[] = {
        {"given palette without one", rdGivenPalette, dtNearest, false},
        {"a method beyond the last", TColorReduction(rdImageQuant + 1), dtNearest, true},
        {"dither 7", rdCube216, TDitherMode(7), true},
    };
    TPaletteHandle empty = CreatePalette({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap source = Uniform(4, 4, RGB(1, 2, 3), TPixelFormat::pf32bit);
        TPaletteHandle palette = CubePalette216();
        auto result = ReduceBitmap(source, c.method, c.dither, 8, c.palette ? palette.get() : nullptr);
        EXPECT_TRUE(result->Empty());
        EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit) << "the source is read at 24 bits first";
    }
    TBitmap source = Uniform(4, 4, RGB(1, 2, 3));
    // A given palette with no entries also gives an empty result.
    EXPECT_TRUE(ReduceBitmap(source, rdGivenPalette, dtNearest, 8, empty.get())->Empty());
}

TEST(ReduceBitmap, NoneGivesA24BitCopy) {
    TBitmap source = Uniform(5, 2, RGB(10, 20, 30), TPixelFormat::pf32bit);
    // Unlike the failing cases above, the 32-bit source keeps its format here, while the result is
    // 24-bit.
    auto result = ReduceBitmap(source, rdNone, dtFloydSteinberg, 8, nullptr);
    EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(result->PixelColor(4, 1), RGB(10, 20, 30));
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf32bit);
}

// Mean absolute difference per component between a 24-bit picture and an 8-bit one.
double MeanError(const TBitmap& original, const TBitmap& reduced) {
    // Sums |dR| + |dG| + |dB| over every pixel, then divides by three times the pixel count. A 1 x
    // 1 picture off by (3, 0, 0) scores 1.0.
    double sum = 0;
    for (int y = 0; y < original.Height(); ++y)
        for (int x = 0; x < original.Width(); ++x) {
            const TColor a = original.PixelColor(x, y), b = reduced.PixelColor(x, y);
            sum += std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                   std::abs(GetBValue(a) - GetBValue(b));
        }
    return sum / (3.0 * original.Width() * original.Height());
}

TEST(ReduceBitmap, ImageQuantFitsAPhotoCloserThanTheOctree) {
    // Smooth fields with grain, as a photograph has.
    TBitmap photo(160, 120, TPixelFormat::pf24bit);
    uint32_t seed = 7;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            // The top three bits of the seed give 0 to 7, so the grain runs from -4 to 3.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29) - 4;
            uint8_t* p = photo.ScanLine(y) + 3 * x;
            // Each channel is a slow wave plus grain, clamped to 0..255.
            p[0] = uint8_t(std::clamp(int(120 + 80 * std::sin(x / 17.0)) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(int(110 + 70 * std::cos(y / 13.0 + x / 40.0)) + grain, 0, 255));
            p[2] = uint8_t(std::clamp(int(100 + 90 * std::sin((x + y) / 23.0)) + grain, 0, 255));
        }
    for (int bits : {4, 8}) {
        SCOPED_TRACE(bits);
        // Each method gets its own copy, because ReduceBitmap can change the format of the bitmap
        // it is given.
        TBitmap a(photo), b(photo);
        auto octree = ReduceBitmap(a, rdOctree, dtNearest, bits, nullptr);
        auto quant = ReduceBitmap(b, rdImageQuant, dtNearest, bits, nullptr);
        EXPECT_LT(MeanError(photo, *quant), MeanError(photo, *octree));
    }
}

TEST(ReduceBitmap, LargePictureKeepsLocalMeansWithErrorDiffusion) {
    // Beyond 500000 pixels. Kept below the top of the range: the cube lookup's steps start
    // at (c + 3) div 51, so bright colours make errors that clamping at 255 would cut.
    TBitmap source = Gradient(1000, 600, 200);
    TBitmap original(source);
    auto result = ReduceBitmap(source, rdCube216, dtFloydSteinberg, 8, nullptr);
    ASSERT_EQ(result->PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(result->Width(), 1000);
    // The cube's steps are 51 apart; diffusion keeps the mean of every 20 x 20 block close.
    int worst = 0;
    for (int by = 0; by < 600; by += 20)
        for (int bx = 0; bx < 1000; bx += 20) {
            // Row 0 of the sum holds the original's channel totals and row 1 the result's.
            int sum[2][3] = {};
            for (int y = by; y < by + 20; ++y)
                for (int x = bx; x < bx + 20; ++x)
                    for (int i = 0; i < 2; ++i) {
                        const TColor c = i == 0 ? original.PixelColor(x, y) : result->PixelColor(x, y);
                        sum[i][0] += GetRValue(c), sum[i][1] += GetGValue(c), sum[i][2] += GetBValue(c);
                    }
            // The total difference over a block's 400 pixels, divided by 400, is the block's mean
            // error per pixel in whole levels.
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(sum[0][k] - sum[1][k]) / 400);
        }
    EXPECT_LE(worst, 2);
}

} // namespace
} // namespace zapic
