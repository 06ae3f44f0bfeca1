// The octree quantizer and the palettes built with it.
#include "gif/quantize.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace zapic {
namespace {

// Packs colours three bytes per pixel in blue, green, red order, the layout AddRow reads, and
// drops peFlags.
std::vector<uint8_t> Pixels(std::initializer_list<TPaletteEntry> colors) {
    std::vector<uint8_t> bgr;
    for (const TPaletteEntry& c : colors) bgr.insert(bgr.end(), {c.peBlue, c.peGreen, c.peRed});
    return bgr;
}

// Entries read {red, green, blue, flags}. At the root, red takes child 4, green child 2 and blue
// child 1, so a depth-first walk gives blue, then green, then red.
TEST(ColorQuantizer, ColourTableFollowsTheTreeDepthFirst) {
    TColorQuantizer quantizer(8, 8);
    auto row = Pixels({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}});
    quantizer.AddRow(row.data(), 4);
    // The second red pixel lands in the first red pixel's leaf, so the three colours give three
    // leaves.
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

// The octree as plainly as it can be written: one pixel at a time, owned child pointers.
class ReferenceOctree {
public:
    // Leaves sit at depth bits. Colours that agree in their top bits bits share a leaf.
    ReferenceOctree(int maxColors, int bits) : maxColors_(maxColors), bits_(bits) {}
    // Reduces after every pixel until the leaf count is back within maxColors.
    void Add(uint8_t r, uint8_t g, uint8_t b) {
        AddAt(root_, r, g, b, 0);
        while (leaves_ > maxColors_) Reduce();
    }
    // Walks children 0 to 7 depth first, one entry per leaf.
    std::vector<TPaletteEntry> Table() const {
        std::vector<TPaletteEntry> out;
        Collect(root_.get(), out);
        return out;
    }

private:
    // Sums and counts are meaningful only on leaves. A reduced inner node becomes a leaf holding
    // its children's totals. next chains the inner nodes of one level, newest first.
    struct Node {
        bool leaf = false;
        // 64-bit sums keep large pictures exact, as the 17-million-pixel test needs.
        uint64_t count = 0, r = 0, g = 0, b = 0;
        Node* next = nullptr;
        std::unique_ptr<Node> child[8];
    };
    // Creates missing nodes on the way down. Each new inner node is pushed on the front of its
    // level's list, so Reduce takes the most recently created one.
    void AddAt(std::unique_ptr<Node>& n, uint8_t r, uint8_t g, uint8_t b, int level) {
        if (!n) {
            n = std::make_unique<Node>();
            // With bits 8 the leaves are at level 8 and the inner nodes at levels 0 to 7, which
            // are the eight slots of lists_.
            if (level == bits_) {
                n->leaf = true;
                ++leaves_;
            } else {
                n->next = lists_[level];
                lists_[level] = n.get();
            }
        }
        if (n->leaf) {
            ++n->count, n->r += r, n->g += g, n->b += b;
            return;
        }
        // Level 0 tests bit 7 and level k tests bit 7 - k. Red (255, 0, 0) goes to child 4 at
        // level 0.
        const int s = 7 - level;
        AddAt(n->child[((r >> s) & 1) * 4 + ((g >> s) & 1) * 2 + ((b >> s) & 1)], r, g, b, level + 1);
    }
    // Takes the deepest level that still has an unreduced inner node. No deeper inner node
    // remains, so every child merged here is a leaf.
    void Reduce() {
        int level = bits_ - 1;
        while (level > 0 && !lists_[level]) --level;
        Node* n = lists_[level];
        lists_[level] = n->next;
        int children = 0;
        for (auto& c : n->child)
            if (c) {
                n->count += c->count, n->r += c->r, n->g += c->g, n->b += c->b;
                c.reset();
                ++children;
            }
        n->leaf = true;
        // A node with three children cuts the count by 2. A single-child node leaves it unchanged,
        // which is why Add keeps looping over such chains.
        leaves_ += 1 - children;
    }
    static void Collect(const Node* n, std::vector<TPaletteEntry>& out) {
        if (!n) return;
        if (n->leaf) {
            // Integer division: sums of 2 over a count of 4 give 0.
            out.push_back(n->count ? TPaletteEntry{uint8_t(n->r / n->count), uint8_t(n->g / n->count),
                                                   uint8_t(n->b / n->count), 0}
                                   : TPaletteEntry{});
            return;
        }
        for (const auto& c : n->child) Collect(c.get(), out);
    }
    std::unique_ptr<Node> root_;
    // One list head per inner level, 0 to 7.
    Node* lists_[8] = {};
    int leaves_ = 0, maxColors_, bits_;
};

// Four pictures, four table sizes and five depths give 80 runs. The reference is fed one pixel at
// a time as each row is generated, while the quantizer gets whole rows, and their tables must
// match exactly.
TEST(ColorQuantizer, AgreesWithAPlainOctree) {
    // A fixed seed keeps every run reproducible.
    std::mt19937 random(11);
    const int width = 120, height = 60;
    // Noise, a smooth field with runs of equal pixels, a few colours, and close neighbours.
    std::vector<std::function<void(int, int, uint8_t*)>> pictures = {
        [&](int, int, uint8_t* p) { p[0] = uint8_t(random()), p[1] = uint8_t(random()), p[2] = uint8_t(random()); },
        [&](int x, int y, uint8_t* p) {
            // Byte 0 is blue, held for runs of three x. Green follows y, and red gets a random
            // lowest bit.
            p[0] = uint8_t(x / 3 * 2), p[1] = uint8_t(y * 4), p[2] = uint8_t((x / 5 + y) * 2 + random() % 2);
        },
        [&](int x, int y, uint8_t* p) { p[0] = uint8_t(x / 40 * 90), p[1] = uint8_t(y / 20 * 100), p[2] = 7; },
        // Neighbours that share their top five bits and part below them.
        [&](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t((x + y) % 2 * 4 + x / 30 * 64); },
    };
    for (size_t picture = 0; picture < pictures.size(); ++picture)
        for (int maxColors : {2, 16, 236, 256})
            for (int bits : {8, 7, 6, 5, 3}) {
                SCOPED_TRACE(testing::Message() << "picture " << picture << " colours " << maxColors << " bits " << bits);
                TColorQuantizer quantizer(maxColors, bits);
                ReferenceOctree reference(maxColors, bits);
                std::vector<uint8_t> row(size_t(width) * 3);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        pictures[picture](x, y, &row[size_t(3 * x)]);
                        // The row is blue, green, red, so bytes 2, 1 and 0 are red, green and
                        // blue.
                        reference.Add(row[size_t(3 * x + 2)], row[size_t(3 * x + 1)], row[size_t(3 * x)]);
                    }
                    quantizer.AddRow(row.data(), width);
                }
                const auto table = quantizer.ColorTable();
                EXPECT_EQ(table, reference.Table());
                EXPECT_EQ(int(table.size()), quantizer.LeafCount());
            }
}

TEST(ColorQuantizer, NeverHoldsMoreLeavesThanItsMaximum) {
    std::mt19937 random(3);
    for (int maxColors : {1, 2, 16, 236, 256}) {
        TColorQuantizer quantizer(maxColors, 8);
        std::vector<uint8_t> row(300 * 3);
        for (int y = 0; y < 40; ++y) {
            for (uint8_t& v : row) v = uint8_t(random() % 256);
            quantizer.AddRow(row.data(), 300);
            // Checked after every row, not only at the end.
            ASSERT_LE(quantizer.LeafCount(), maxColors);
        }
        EXPECT_EQ(int(quantizer.ColorTable().size()), quantizer.LeafCount());
        // A floor on the result: 256 or 16 colours need at least 4 leaves, 2 colours at least 1,
        // and 1 colour at least 0.
        EXPECT_GE(quantizer.LeafCount(), std::min(maxColors, 8) / 2) << maxColors;
    }
}

TEST(ColorQuantizer, SumsOfLargePicturesDoNotOverflow) {
    // 17 million white pixels sum to more than 2^32 per component.
    const int width = 17'000'000;
    // About 51 MB of 255 bytes form a single leaf whose average must still come out at exactly
    // 255.
    std::vector<uint8_t> row(size_t(width) * 3, 255);
    TColorQuantizer quantizer(256, 8);
    quantizer.AddRow(row.data(), width);
    EXPECT_EQ(quantizer.ColorTable(), (std::vector<TPaletteEntry>{{255, 255, 255, 0}}));
}

// Pixel (x, y) takes colour (x + y) % 3, so each of the three colours appears four times.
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
    // Tree order puts the blue-topped colour first (child 1), then green (child 2), then red
    // (child 4).
    EXPECT_EQ(palette->Entry(0), (TPaletteEntry{10, 10, 200, 0}));
    EXPECT_EQ(palette->Entry(1), (TPaletteEntry{10, 200, 10, 0}));
    EXPECT_EQ(palette->Entry(2), (TPaletteEntry{200, 10, 10, 0}));
    for (int i = 3; i < 16; ++i) EXPECT_EQ(palette->Entry(i), (TPaletteEntry{0, 0, 0, 0})) << i;
}

TEST(OctreePalette, SystemColoursSurroundTheOptimisedOnes) {
    TBitmap bitmap = ThreeColourPicture();
    // With system colours the palette grows to 256 entries. The first ten system colours come
    // first, the other ten take the last ten slots, and the optimised colours start at 10.
    TPaletteHandle palette = BuildOctreePaletteOf(bitmap, 16, 8, true);
    ASSERT_EQ(palette->EntryCount(), 256);
    const TPalette& system = SystemPalette20();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(palette->Entry(i), system.Entry(i));
        EXPECT_EQ(palette->Entry(246 + i), system.Entry(10 + i));
    }
    EXPECT_EQ(palette->Entry(10), (TPaletteEntry{10, 10, 200, 0}));
    EXPECT_EQ(palette->Entry(12), (TPaletteEntry{200, 10, 10, 0}));
    // Entry 13 is past the three optimised colours, so it stays black.
    EXPECT_EQ(palette->Entry(13), (TPaletteEntry{0, 0, 0, 0}));
}

} // namespace
} // namespace zapic
