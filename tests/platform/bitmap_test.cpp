/*
 * Checks TBitmap's pixel format conversions, colour tables, resizing, transparency masks and
 * copying. Each test builds bitmaps directly and writes pixels either through SetPixelColor or as
 * raw bytes in ScanLine rows. It then reads them back as colours or, with IndexAt, as palette
 * indices. Table turns a list of colours into colour table entries, so expected tables can be
 * written as colours.
 */
#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"

using namespace zapic;

namespace {

// One-letter colours keep the expected rows short: black, white, red and blue.
constexpr TColor K = RGB(0, 0, 0), W = RGB(255, 255, 255), R = RGB(255, 0, 0), B = RGB(0, 0, 255);

// Each TRGBQuad is filled blue first, then green, then red, then a zero fourth byte, the same
// order the tests use when they write entries by hand.
std::vector<TRGBQuad> Table(std::initializer_list<TColor> colors) {
    std::vector<TRGBQuad> table;
    for (TColor c : colors) table.push_back({GetBValue(c), GetGValue(c), GetRValue(c), 0});
    return table;
}

// Reads the palette index at (x, y) from the raw row. At 1 bit the leftmost pixel is the top bit,
// so x = 9 reads byte 1 shifted right by 6. At 4 bits even x is the high nibble and odd x the low
// one. Any other format is read as one byte per pixel, which only fits 8-bit bitmaps.
int IndexAt(const TBitmap& b, int x, int y) {
    const uint8_t* row = b.ScanLine(y);
    switch (b.PixelFormat()) {
    case TPixelFormat::pf1bit: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case TPixelFormat::pf4bit: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    default: return row[x];
    }
}

} // namespace

TEST(BitmapFormat, ConversionFromTrueColourMapsToTheNearestColourOfEachFormat) {
    const TColor source[] = {RGB(250, 10, 10), RGB(51, 102, 153), RGB(200, 200, 200), RGB(30, 30, 30)};
    const struct {
        TPixelFormat format;
        std::vector<TColor> expected;
    } cases[] = {
        {TPixelFormat::pf1bit, {K, K, W, K}},
        {TPixelFormat::pf4bit, {R, RGB(0, 128, 128), RGB(192, 192, 192), K}},
        {TPixelFormat::pf8bit, {R, RGB(51, 102, 153), RGB(204, 204, 204), RGB(24, 24, 24)}},
        {TPixelFormat::pf15bit, {RGB(255, 8, 8), RGB(49, 99, 156), RGB(206, 206, 206), RGB(24, 24, 24)}},
        {TPixelFormat::pf16bit, {RGB(255, 8, 8), RGB(49, 101, 156), RGB(206, 203, 206), RGB(24, 28, 24)}},
        {TPixelFormat::pf32bit, {RGB(250, 10, 10), RGB(51, 102, 153), RGB(200, 200, 200), RGB(30, 30, 30)}},
        {TPixelFormat::pfDevice, {RGB(250, 10, 10), RGB(51, 102, 153), RGB(200, 200, 200), RGB(30, 30, 30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        // A fresh 24-bit bitmap per case, so each conversion starts from the exact source colours.
        TBitmap bitmap(4, 1, TPixelFormat::pf24bit);
        for (int x = 0; x < 4; ++x) bitmap.SetPixelColor(x, 0, source[x]);
        bitmap.SetPixelFormat(c.format);
        // pfDevice is not kept as a format: the bitmap reports 24 bits, and the expected row shows
        // the colours stay exact.
        EXPECT_EQ(bitmap.PixelFormat(), c.format == TPixelFormat::pfDevice ? TPixelFormat::pf24bit : c.format);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.PixelColor(x, 0), c.expected[size_t(x)]) << "pixel " << x;
        // Back to 24 bits nothing changes any more.
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.PixelColor(x, 0), c.expected[size_t(x)]) << "pixel " << x;
    }
}

TEST(BitmapFormat, IndexedConversionsKeepOrChooseThePalette) {
    // Widening keeps indices and colour table: a mask read at 8 bits still has 0 and 1.
    TBitmap mono(10, 2, TPixelFormat::pf1bit);
    mono.SetColorTable(Table({R, B}));
    // 0xA0 sets pixels 0 and 2 of row 1, and 0x40 in the second byte sets pixel 9 (8 + 1), giving
    // the index list checked below; row 0 stays all zero.
    mono.ScanLine(1)[0] = 0xA0;
    mono.ScanLine(1)[1] = 0x40;
    mono.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(mono.ColorTable(), Table({R, B}));
    std::vector<int> indices;
    for (int x = 0; x < 10; ++x) indices.push_back(IndexAt(mono, x, 1));
    EXPECT_EQ(indices, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));

    // Narrowing with a palette that fits keeps that palette.
    TBitmap small(3, 1, TPixelFormat::pf8bit);
    small.SetColorTable(Table({K, R, B, W}));
    // With the table black, red, blue, white, indices 3, 2 and 1 are white, blue and red; four
    // entries fit in 4 bits, so both table and indices survive the narrowing.
    small.ScanLine(0)[0] = 3, small.ScanLine(0)[1] = 2, small.ScanLine(0)[2] = 1;
    small.SetPixelFormat(TPixelFormat::pf4bit);
    EXPECT_EQ(small.ColorTable(), Table({K, R, B, W}));
    EXPECT_EQ(small.PixelColor(0, 0), W);
    EXPECT_EQ(small.PixelColor(1, 0), B);
    EXPECT_EQ(small.PixelColor(2, 0), R);

    // A palette too big for the depth gives way to the default one.
    TBitmap halftone(2, 1, TPixelFormat::pf8bit);
    // A new 8-bit bitmap carries the halftone palette, which has more than 16 entries, so
    // narrowing to 4 bits must swap in the 16-entry default; the exact colours checked after
    // require yellow and navy to be in it.
    halftone.SetPixelColor(0, 0, RGB(255, 255, 0));
    halftone.SetPixelColor(1, 0, RGB(0, 0, 128));
    halftone.SetPixelFormat(TPixelFormat::pf4bit);
    EXPECT_EQ(halftone.ColorTable().size(), 16u);
    EXPECT_EQ(halftone.PixelColor(0, 0), RGB(255, 255, 0));
    EXPECT_EQ(halftone.PixelColor(1, 0), RGB(0, 0, 128));

    // A palette set on a true-colour picture is the one it is reduced to.
    TBitmap photo(2, 1, TPixelFormat::pf24bit);
    photo.SetPixelColor(0, 0, RGB(240, 20, 20));
    photo.SetPixelColor(1, 0, RGB(20, 20, 240));
    // The two-entry table set on the 24-bit picture becomes its target: reducing to 1 bit maps the
    // reddish pixel to index 0 (red) and the bluish one to index 1 (blue).
    photo.SetColorTable(Table({R, B}));
    photo.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(IndexAt(photo, 0, 0), 0);
    EXPECT_EQ(IndexAt(photo, 1, 0), 1);
}

// Default tables: black then white at 1 bit, 16 entries at 4 bits, the halftone palette at 8 bits,
// and no palette object at all for true colour.
TEST(Bitmap, NewIndexedBitmapsHaveTheDefaultPaletteForTheirDepth) {
    EXPECT_EQ(TBitmap(1, 1, TPixelFormat::pf1bit).ColorTable(), Table({K, W}));
    EXPECT_EQ(TBitmap(1, 1, TPixelFormat::pf4bit).ColorTable().size(), 16u);
    EXPECT_EQ(TBitmap(1, 1, TPixelFormat::pf8bit).Palette()->Entries(), HalftonePalette().Entries());
    EXPECT_EQ(TBitmap(1, 1, TPixelFormat::pf24bit).Palette(), nullptr);
}

TEST(Bitmap, ResizingKeepsThePictureAndFillsNewAreaWhite) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf15bit, TPixelFormat::pf24bit}) {
        SCOPED_TRACE(int(format));
        TBitmap bitmap(3, 2, format); // black
        // The 3x2 black picture grows to 9x3: its old pixels stay, while the new columns from x =
        // 3 and the new bottom row come out white.
        bitmap.SetSize(9, 3);
        EXPECT_EQ(bitmap.PixelColor(2, 1), K);
        EXPECT_EQ(bitmap.PixelColor(3, 1), W);
        EXPECT_EQ(bitmap.PixelColor(0, 2), W);
        EXPECT_EQ(bitmap.PixelColor(8, 2), W);
        // Shrinking the height keeps the top row, so (0, 0) is still black.
        bitmap.SetHeight(1);
        EXPECT_EQ(bitmap.Height(), 1);
        EXPECT_EQ(bitmap.PixelColor(0, 0), K);
    }
    TBitmap bitmap(2, 2);
    // One past MaxDimension is refused with EOutOfResources before the bitmap changes.
    EXPECT_THROW(bitmap.SetSize(TBitmapLimits::MaxDimension + 1, 2), EOutOfResources);
    EXPECT_EQ(bitmap.Width(), 2) << "a refused size leaves the bitmap as it was";
    // Row 2 is past the last row of a height-2 bitmap.
    EXPECT_THROW(bitmap.ScanLine(2), EInvalidGraphicOperation);
}

TEST(Bitmap, MaskMarksTheTransparentColour) {
    TBitmap bitmap(9, 2, TPixelFormat::pf8bit);
    bitmap.SetColorTable(Table({K, R, B}));
    bitmap.ScanLine(0)[3] = 1;
    bitmap.ScanLine(1)[8] = 2;
    // Automatic: the colour of the bottom-left pixel (black here).
    auto mask = bitmap.Mask();
    EXPECT_EQ(mask->PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(mask->ScanLine(0)[0], 0xEF);
    EXPECT_EQ(mask->ScanLine(0)[1], 0x80);
    EXPECT_EQ(mask->ScanLine(1)[1], 0x00);
    bitmap.SetTransparentColor(R);
    mask = bitmap.Mask();
    // With red as the transparent colour only (3, 0) is marked: 0x10 in row 0 and nothing in row
    // 1.
    EXPECT_EQ(mask->ScanLine(0)[0], 0x10);
    EXPECT_EQ(mask->ScanLine(1)[0], 0x00);
}

TEST(Bitmap, TransparentBitmapDrawsThroughItsMask) {
    TBitmap sprite(2, 1);
    sprite.SetPixelColor(0, 0, R);
    sprite.SetPixelColor(1, 0, B);
    sprite.SetTransparentColor(B);
    sprite.SetTransparent(true);
    TBitmap target(4, 1);
    target.Canvas().BrushColor = W;
    target.Canvas().FillRect(Rect(0, 0, 4, 1));
    // Stretching 2 pixels to 4 doubles each one. The red half covers pixels 0 and 1, while the
    // blue half is masked out and the white fill shows through.
    target.Canvas().StretchDraw(Rect(0, 0, 4, 1), sprite);
    EXPECT_EQ(target.PixelColor(0, 0), R);
    EXPECT_EQ(target.PixelColor(1, 0), R);
    EXPECT_EQ(target.PixelColor(2, 0), W);
    EXPECT_EQ(target.PixelColor(3, 0), W);
}

TEST(Bitmap, AssignCopiesAndMoveLeavesTheCanvasWithItsOwner) {
    TBitmap a(2, 2, TPixelFormat::pf4bit);
    a.SetPixelColor(1, 1, R);
    TBitmap b;
    // Assign copies the pixel format as well as the pixels.
    b.Assign(a);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
    EXPECT_EQ(b.PixelColor(1, 1), R);
    TCanvas* canvas = &b.Canvas();
    // Move-assigning a new bitmap keeps b's canvas object at the same address, and that canvas
    // then reports the new width of 5.
    b = TBitmap(5, 1);
    EXPECT_EQ(&b.Canvas(), canvas);
    EXPECT_EQ(canvas->Width(), 5);
}
