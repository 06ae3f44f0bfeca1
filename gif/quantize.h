#pragma once
// Octree colour quantization: an optimised palette of at most M colours for a picture. Every
// pixel is added to a tree of depth B (one level per bit of each component); whenever the tree
// holds more than M leaves, the most recently created node of the deepest reducible level
// absorbs its children.
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/palette.h"

namespace zapic {

class TDIB;

// Nodes live in the quantizer's pool and refer to each other by position (0 = none).
struct TOctreeNode {
    bool Leaf = false;
    uint64_t PixelCount = 0;
    // 64-bit: a 32768 x 32768 picture of white overflows 32-bit sums.
    uint64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    uint32_t NextReducible = 0;
    uint32_t Children[8] = {};
};

class TColorQuantizer {
public:
    // A maximum below 1 is taken as 1 and colour bits are kept within 1..8.
    TColorQuantizer(int maxColors, int colorBits);

    // Adds the pixels of a 24-bit picture, rows from the top, left to right.
    void ProcessImage(TDIB& reader);
    // Adds `width` pixels of blue, green, red.
    void AddRow(const uint8_t* bgr, int width);
    void AddColor(uint8_t red, uint8_t green, uint8_t blue) { AddRun(red, green, blue, 1); }

    int LeafCount() const { return leafCount_; }
    // One colour per leaf, depth first with children in index order.
    std::vector<TPaletteEntry> ColorTable() const;

private:
    // Adds `count` pixels of one colour; only the first can create a leaf, so the rest go in
    // at once without changing what the reductions see.
    void AddRun(uint8_t red, uint8_t green, uint8_t blue, uint32_t count);
    // Walks down by the colour's interleaved bits, creating missing nodes, and counts the
    // pixels in the leaf reached; returns the leaf's level.
    int Insert(uint32_t code, uint8_t red, uint8_t green, uint8_t blue, uint32_t count, uint32_t& leafNode);
    void AddToLeaf(uint32_t node, uint8_t red, uint8_t green, uint8_t blue, uint32_t count) {
        TOctreeNode& leaf = nodes_[node];
        leaf.PixelCount += count;
        leaf.RedSum += uint64_t(red) * count;
        leaf.GreenSum += uint64_t(green) * count;
        leaf.BlueSum += uint64_t(blue) * count;
    }
    uint32_t NewNode(int level);
    void FreeNode(uint32_t node);
    // Merges the children of the front node of the deepest non-empty reducible list.
    bool Reduce();
    void CollectColors(uint32_t node, std::vector<TPaletteEntry>& out) const;

    // A leaf no deeper than level 5 is reached by every colour of the same 5-bit-per-component
    // cell, and leaves are only ever freed by a reduction: until the next one, such a cell
    // goes straight to its leaf.
    static constexpr int ShortcutLevels = 5;
    struct TShortcut {
        uint32_t Node = 0;
        uint32_t Generation = 0;
    };
    std::vector<TShortcut> shortcuts_;
    TShortcut& ShortcutOf(uint8_t red, uint8_t green, uint8_t blue);
    void AddRunByTree(uint8_t red, uint8_t green, uint8_t blue, uint32_t count, TShortcut& shortcut);
    uint32_t generation_ = 1;  // counts reductions

    std::vector<TOctreeNode> nodes_;  // entry 0 is unused: position 0 means none
    std::vector<uint32_t> freeNodes_;
    uint32_t root_ = 0;
    int leafCount_ = 0;
    uint32_t reducible_[8] = {};
    int maxColors_;
    int colorBits_;
};

// A palette of `colors` entries (entries without a colour are black), or with system colours
// 256 entries: the 20 system colours at 0..9 and 246..255 around 236 optimised ones.
TPaletteHandle BuildOctreePalette(TDIB& reader, int colors, int colorBits, bool withSystemColors);
// The same over the bitmap, which is converted to 24 bits per pixel for good.
TPaletteHandle BuildOctreePaletteOf(TBitmap& bitmap, int colors, int colorBits, bool withSystemColors);

} // namespace zapic
