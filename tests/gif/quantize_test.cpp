// The octree quantizer and the palettes built with it.
#include "gif/quantize.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zapic {
namespace {

std::vector<uint8_t> Pixels(std::initializer_list<TPaletteEntry> colors) {
    std::vector<uint8_t> bgr;
    for (const TPaletteEntry& c : colors) bgr.insert(bgr.end(), {c.peBlue, c.peGreen, c.peRed});
    return bgr;
}

TEST(ColorQuantizer, ColourTableFollowsTheTreeDepthFirst) {
    TColorQuantizer quantizer(8, 8);
    auto row = Pixels({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}});
    quantizer.AddRow(row.data(), 4);
    EXPECT_EQ(quantizer.LeafCount(), 3);
    // Child index: red bit x 4 + green bit x 2 + blue bit.
    EXPECT_EQ(quantizer.ColorTable(), (std::vector<TPaletteEntry>{{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}}));
}

TEST(ColorQuantizer, ReducesTheDeepestLevelFirstAndAveragesByCount) {
    // Black and (0,0,2) part only at level 6; white parts from both at the root. Three leaves
    // in a tree of at most two: the single-child chains above the leaves collapse first, then
    // the level-6 node of black and (0,0,2) merges them, weighted by their counts.
    TColorQuantizer quantizer(2, 8);
    auto row = Pixels({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 2, 0}, {255, 255, 255, 0}});
    quantizer.AddRow(row.data(), 5);
    EXPECT_EQ(quantizer.LeafCount(), 2);
    EXPECT_EQ(quantizer.ColorTable(), (std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}}))
        << "(0 + 0 + 0 + 2) div 4 = 0";
}

TEST(ColorQuantizer, NeverHoldsMoreLeavesThanItsMaximum) {
    std::mt19937 random(3);
    for (int maxColors : {1, 2, 16, 236, 256}) {
        TColorQuantizer quantizer(maxColors, 8);
        std::vector<uint8_t> row(300 * 3);
        for (int y = 0; y < 40; ++y) {
            for (uint8_t& v : row) v = uint8_t(random() % 256);
            quantizer.AddRow(row.data(), 300);
            ASSERT_LE(quantizer.LeafCount(), maxColors);
        }
        EXPECT_EQ(int(quantizer.ColorTable().size()), quantizer.LeafCount());
        EXPECT_GE(quantizer.LeafCount(), std::min(maxColors, 8) / 2) << maxColors;
    }
}

TEST(ColorQuantizer, SumsOfLargePicturesDoNotOverflow) {
    // 17 million white pixels sum to more than 2^32 per component.
    const int width = 17'000'000;
    std::vector<uint8_t> row(size_t(width) * 3, 255);
    TColorQuantizer quantizer(256, 8);
    quantizer.AddRow(row.data(), width);
    EXPECT_EQ(quantizer.ColorTable(), (std::vector<TPaletteEntry>{{255, 255, 255, 0}}));
}

TBitmap ThreeColourPicture() {
    TBitmap bitmap(4, 3, TPixelFormat::pf24bit);
    const TPaletteEntry colors[] = {{200, 10, 10, 0}, {10, 200, 10, 0}, {10, 10, 200, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const TPaletteEntry& c = colors[(x + y) % 3];
            bitmap.SetPixelColor(x, y, RGB(c.peRed, c.peGreen, c.peBlue));
        }
    return bitmap;
}

TEST(OctreePalette, FewerColoursThanEntriesLeaveBlackEntries) {
    TBitmap bitmap = ThreeColourPicture();
    TPaletteHandle palette = BuildOctreePaletteOf(bitmap, 16, 8, false);
    ASSERT_EQ(palette->EntryCount(), 16);
    EXPECT_EQ(palette->Entry(0), (TPaletteEntry{10, 10, 200, 0}));
    EXPECT_EQ(palette->Entry(1), (TPaletteEntry{10, 200, 10, 0}));
    EXPECT_EQ(palette->Entry(2), (TPaletteEntry{200, 10, 10, 0}));
    for (int i = 3; i < 16; ++i) EXPECT_EQ(palette->Entry(i), (TPaletteEntry{0, 0, 0, 0})) << i;
}

TEST(OctreePalette, SystemColoursSurroundTheOptimisedOnes) {
    TBitmap bitmap = ThreeColourPicture();
    TPaletteHandle palette = BuildOctreePaletteOf(bitmap, 16, 8, true);
    ASSERT_EQ(palette->EntryCount(), 256);
    const TPalette& system = SystemPalette20();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(palette->Entry(i), system.Entry(i));
        EXPECT_EQ(palette->Entry(246 + i), system.Entry(10 + i));
    }
    EXPECT_EQ(palette->Entry(10), (TPaletteEntry{10, 10, 200, 0}));
    EXPECT_EQ(palette->Entry(12), (TPaletteEntry{200, 10, 10, 0}));
    EXPECT_EQ(palette->Entry(13), (TPaletteEntry{0, 0, 0, 0}));
}

} // namespace
} // namespace zapic
