// Frames made from platform bitmaps.
#include <gtest/gtest.h>

#include "gif_test_util.h"

namespace zapic::test {
namespace {

// Gives n palette entries whose red byte is i * 16, so the first sixteen entries are distinct; for
// n = 16, entry 15 is (240, 120, 240).
std::vector<TPaletteEntry> Grey(int n) {
    std::vector<TPaletteEntry> e(size_t(n), TPaletteEntry{});
    for (int i = 0; i < n; ++i) e[size_t(i)] = TPaletteEntry{uint8_t(i * 16), uint8_t(i * 8), uint8_t(255 - i), 0};
    return e;
}

TEST(Import, FourBitBitmapKeepsItsSixteenColoursAndIndices) {
    TBitmap bitmap(5, 3, TPixelFormat::pf4bit);
    TPalette palette(Grey(16));
    bitmap.SetPalette(&palette);
    for (int y = 0; y < 3; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 5; ++x) {
            const int v = (x * 3 + y * 5) % 16;
            // Two pixels share a byte, with even x in the high nibble. For x = 1, y = 2 the value
            // is 13 and goes into the low nibble of byte 0, while that byte's high nibble keeps
            // pixel 0.
            row[x / 2] = uint8_t(x & 1 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | v << 4);
        }
    }
    TGIFImage image;
    TGIFSubImage frame(&image);
    frame.Assign(bitmap);
    ASSERT_EQ(frame.Width(), 5);
    ASSERT_EQ(frame.Height(), 3);
    EXPECT_EQ(frame.LocalMap().EntryCount(), 16);
    // The local map must copy the bitmap palette entry by entry and in order, so the stored
    // indices need no remapping.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frame.LocalMap().ColorAt(i), RGB(i * 16, i * 8, 255 - i));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(frame.PixelAt(x, y), (x * 3 + y * 5) % 16) << x << "," << y;
}

std::unique_ptr<TBitmap> Colours300() {
    auto bitmap = std::make_unique<TBitmap>(30, 10, TPixelFormat::pf24bit);
    for (int y = 0; y < 10; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < 30; ++x) {
            const int i = y * 30 + x;
            // Bytes run blue, green, red. Blue i % 7 * 40 and green i / 7 * 6 together fix i, so
            // all 300 pixels have different colours even where red wraps past 255.
            row[x * 3] = uint8_t(i % 7 * 40), row[x * 3 + 1] = uint8_t(i / 7 * 6), row[x * 3 + 2] = uint8_t(i);
        }
    }
    return bitmap;
}

TEST(Import, ThreeHundredColoursOverflowWithoutReductionAndAreReducedByDefault) {
    auto bitmap = Colours300();
    TGIFImage image;
    // With ReductionMethod 0, more than 256 colours must make Assign throw. The second image keeps
    // the default and has its colours reduced.
    image.ReductionMethod = 0;
    TGIFSubImage frame(&image);
    try {
        frame.Assign(*bitmap);
        ADD_FAILURE() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Color table overflow");
    }

    TGIFImage reduced;
    TGIFSubImage second(&reduced);
    second.Assign(*bitmap);
    EXPECT_EQ(second.Width(), 30);
    // Every pixel shows a colour of the 6 x 6 x 6 cube.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            const TColor c = second.LocalMap().ColorAt(second.PixelAt(x, y));
            // Each channel must be a multiple of 0x33, that is, one of the six levels 0, 51, ...,
            // 255.
            EXPECT_EQ(GetRValue(c) % 0x33 + GetGValue(c) % 0x33 + GetBValue(c) % 0x33, 0) << x << "," << y;
        }
}

TEST(Import, TrueColourPixelsMapToTheirOwnColours) {
    TBitmap bitmap(4, 2, TPixelFormat::pf24bit);
    const TColor colours[8] = {RGB(1, 2, 3), RGB(1, 2, 3), RGB(9, 9, 9), RGB(1, 2, 3),
                               RGB(200, 0, 0), RGB(9, 9, 9), RGB(0, 0, 200), RGB(200, 0, 0)};
    for (int i = 0; i < 8; ++i) {
        uint8_t* p = bitmap.ScanLine(i / 4) + (i % 4) * 3;
        // Pixels are stored as blue, green, red. Only four distinct colours occur among the eight
        // pixels, so without reduction the map holds exactly four entries.
        p[0] = GetBValue(colours[i]), p[1] = GetGValue(colours[i]), p[2] = GetRValue(colours[i]);
    }
    TGIFImage image;
    image.ReductionMethod = 0;
    TGIFSubImage frame(&image);
    frame.Assign(bitmap);
    EXPECT_EQ(frame.LocalMap().EntryCount(), 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(frame.LocalMap().ColorAt(frame.PixelAt(i % 4, i / 4)), colours[i]) << i;
}

TEST(Import, TransparentBitmapGetsControlExtensionWithBlackEntryAtTheEnd) {
    TBitmap bitmap(4, 4, TPixelFormat::pf8bit);
    TPalette palette(Grey(4));
    bitmap.SetPalette(&palette);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) bitmap.ScanLine(y)[x] = uint8_t(x < 2 ? 3 : (x + y) % 3);
    bitmap.SetTransparent(true);
    bitmap.SetTransparentMode(TTransparentMode::tmFixed);
    const TPaletteEntry& e = palette.Entry(3);
    bitmap.SetTransparentColor(RGB(e.peRed, e.peGreen, e.peBlue));
    TGIFImage image;
    TGIFSubImage frame(&image);
    frame.Assign(bitmap);
    ASSERT_TRUE(frame.IsTransparent());
    ASSERT_NE(frame.ControlExtension(), nullptr);
    const int t = frame.ControlExtension()->TransparentIndex();
    EXPECT_EQ(t, frame.LocalMap().EntryCount() - 1);
    EXPECT_EQ(frame.LocalMap().ColorAt(t), clBlack);
    // Only pixels of the left two columns may carry the transparent index.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(frame.PixelAt(x, y) == t, x < 2) << x << "," << y;
}

TEST(Import, ImageAssignedFromABitmapWritesAndReadsBack) {
    auto bitmap = Colours300();
    TGIFImage image;
    image.Assign(*bitmap);
    ASSERT_EQ(image.FrameCount(), 1);
    TMemoryStream out;
    image.SaveToStream(out);
    TGIFImage back;
    // The saved bytes must reload without error, and the first 300 reloaded pixels, the whole 30 x
    // 10 frame, must equal the indices that were written.
    ASSERT_EQ(Load(back, out.Bytes()).error, "");
    ASSERT_EQ(back.FrameCount(), 1);
    EXPECT_EQ(Bytes(back.Frame(0).Pixels(), back.Frame(0).Pixels() + 300),
              Bytes(image.Frame(0).Pixels(), image.Frame(0).Pixels() + 300));
}

} // namespace
} // namespace zapic::test
