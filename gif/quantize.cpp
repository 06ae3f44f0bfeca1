/*
 * Builds a palette by octree quantization. Each pixel's colour walks down a tree, one level per
 * colour bit, choosing a child by one bit each of red, green and blue. The pixel is added to the
 * counts and sums of the leaf it reaches. Whenever there are more leaves than allowed, Reduce
 * folds the children of a deepest interior node into it. Nodes sit in a pool addressed by index,
 * freed ones are reused, and interior nodes are chained per level in reducible lists. A table
 * keyed by the top five bits of each component remembers shallow leaves; a generation bumped at
 * each reduction invalidates all of it at once.
 */
#include "gif/quantize.h"

#include <algorithm>
#include <array>

#include "gif/dib.h"
#include "gif/gif_exception.h"

namespace zapic {

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : maxColors_(std::max(maxColors, 1)), colorBits_(std::clamp(colorBits, 1, 8)) {
    nodes_.resize(1);
    // 32768 shortcuts, one per cell of 5 bits per component. Their Generation starts at 0, which
    // never equals generation_ (it starts at 1), so every cell starts unmatched.
    shortcuts_.resize(size_t(1) << (3 * ShortcutLevels));
    // Every node lies on the path of a leaf, and there are at most maxColors + 1 leaves.
    nodes_.reserve(size_t(std::min(maxColors_, 4096) + 1) * size_t(colorBits_ + 1) + 1);
}

uint32_t TColorQuantizer::NewNode(int level) {
    uint32_t node;
    // A reused node is cleared, so no children, sums or list link of its former use remain.
    if (!freeNodes_.empty()) {
        node = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[node] = TOctreeNode{};
    } else {
        node = uint32_t(nodes_.size());
        nodes_.emplace_back();
    }
    // Deepest-level nodes are leaves and count toward the limit. Every shallower node, the root
    // included, is pushed onto the front of its level's reducible list, so the front is always the
    // most recently created.
    if (level == colorBits_) {
        nodes_[node].Leaf = true;
        ++leafCount_;
    } else {
        nodes_[node].NextReducible = reducible_[level];
        reducible_[level] = node;
    }
    return node;
}

void TColorQuantizer::FreeNode(uint32_t node) { freeNodes_.push_back(node); }

namespace {
// The bits of a component spread three apart, so that red, green and blue interleave into
// one code whose three bits at each level are that level's child index.
constexpr std::array<uint32_t, 256> SpreadBits = [] {
    // For 5 (binary 101) the bits land at 0 and 6, giving 65.
    std::array<uint32_t, 256> table{};
    for (uint32_t v = 0; v < 256; ++v)
        for (int bit = 0; bit < 8; ++bit) table[v] |= ((v >> bit) & 1u) << (3 * bit);
    return table;
}();

inline uint32_t ColorCode(uint8_t red, uint8_t green, uint8_t blue) {
    // Red takes the top bit of each triple, then green, then blue. Red 255, green 0, blue 128 put
    // 101 = 5 in bits 21..23, the child index at the root.
    return SpreadBits[red] << 2 | SpreadBits[green] << 1 | SpreadBits[blue];
}
} // namespace

int TColorQuantizer::Insert(uint32_t code, uint8_t red, uint8_t green, uint8_t blue, uint32_t count, uint32_t& leafNode) {
    if (!root_) root_ = NewNode(0);
    uint32_t node = root_;
    // Shift 21 reads the triple of the components' top bits; each level then moves three bits
    // down.
    int shift = 21, level = 0;
    // Stops at the first leaf. After reductions that leaf can lie above colorBits_, so the
    // returned level tells how coarse the leaf is.
    for (; !nodes_[node].Leaf; ++level, shift -= 3) {
        uint32_t child = nodes_[node].Children[(code >> shift) & 7];
        if (!child) {
            child = NewNode(level + 1);
            nodes_[node].Children[(code >> shift) & 7] = child;
        }
        node = child;
    }
    AddToLeaf(node, red, green, blue, count);
    leafNode = node;
    return level;
}

inline TColorQuantizer::TShortcut& TColorQuantizer::ShortcutOf(uint8_t red, uint8_t green, uint8_t blue) {
    return shortcuts_[size_t(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3))];
}

void TColorQuantizer::AddRun(uint8_t red, uint8_t green, uint8_t blue, uint32_t count) {
    TShortcut& shortcut = ShortcutOf(red, green, blue);
    if (shortcut.Generation == generation_) {
        AddToLeaf(shortcut.Node, red, green, blue, count);
        return;
    }
    AddRunByTree(red, green, blue, count, shortcut);
}

void TColorQuantizer::AddRunByTree(uint8_t red, uint8_t green, uint8_t blue, uint32_t count, TShortcut& shortcut) {
    const uint32_t code = ColorCode(red, green, blue);
    const uint32_t generation = generation_;
    uint32_t leaf;
    // The rest of the run is inserted again after reducing, because the leaf reached here may have
    // been merged into its parent and freed.
    const int level = Insert(code, red, green, blue, 1, leaf);
    while (leafCount_ > maxColors_ && Reduce()) {
    }
    // A leaf is remembered only when no reduction ran, since a reduction may have freed `leaf`.
    if (generation_ == generation && level <= ShortcutLevels) shortcut = {leaf, generation_};
    if (count > 1) Insert(code, red, green, blue, count - 1, leaf);
}

bool TColorQuantizer::Reduce() {
    // Searches upward from the deepest interior level. The root stays in the level 0 list until it
    // is reduced itself.
    int level = colorBits_ - 1;
    while (level > 0 && !reducible_[level]) --level;
    const uint32_t node = reducible_[level];
    if (!node) return false;  // the root is the only leaf
    // All shortcuts become stale, since freed nodes may come back for other colours.
    ++generation_;
    reducible_[level] = nodes_[node].NextReducible;
    TOctreeNode& n = nodes_[node];
    int children = 0;
    // All children are leaves: an interior child would still be in the deeper list, which was
    // found empty.
    for (uint32_t& child : n.Children) {
        if (!child) continue;
        const TOctreeNode& c = nodes_[child];
        n.PixelCount += c.PixelCount;
        n.RedSum += c.RedSum;
        n.GreenSum += c.GreenSum;
        n.BlueSum += c.BlueSum;
        FreeNode(child);
        child = 0;
        ++children;
    }
    n.Leaf = true;
    // Three leaf children become one leaf, so the count drops by two.
    leafCount_ += 1 - children;
    return true;
}

void TColorQuantizer::AddRow(const uint8_t* bgr, int width) {
    int x = 0;
    while (x < width) {
        const uint8_t* p = bgr + 3 * x;
        int end = x + 1;
        while (end < width && bgr[3 * end] == p[0] && bgr[3 * end + 1] == p[1] && bgr[3 * end + 2] == p[2]) ++end;
        const uint32_t count = uint32_t(end - x);
        // The same shortcut test as AddRun, with the bytes read in blue, green, red order.
        TShortcut& shortcut = ShortcutOf(p[2], p[1], p[0]);
        if (shortcut.Generation == generation_)
            AddToLeaf(shortcut.Node, p[2], p[1], p[0], count);
        else
            AddRunByTree(p[2], p[1], p[0], count, shortcut);
        x = end;
    }
}

void TColorQuantizer::ProcessImage(TDIB& reader) {
    if (reader.Format() != TPixelFormat::pf24bit) throw GIFException("Unsupported PixelFormat");
    for (int row = 0; row < reader.Height(); ++row) AddRow(reader.RowBits(row), reader.Width());
}

void TColorQuantizer::CollectColors(uint32_t node, std::vector<TPaletteEntry>& out) const {
    const TOctreeNode& n = nodes_[node];
    if (n.Leaf) {
        // An empty leaf gives black. Otherwise the average is truncated: sums 255 + 254 over 2
        // pixels give 254.
        if (n.PixelCount == 0)
            out.push_back({0, 0, 0, 0});
        else
            out.push_back({uint8_t(n.RedSum / n.PixelCount), uint8_t(n.GreenSum / n.PixelCount),
                           uint8_t(n.BlueSum / n.PixelCount), 0});
        return;
    }
    for (uint32_t child : n.Children)
        if (child) CollectColors(child, out);
}

std::vector<TPaletteEntry> TColorQuantizer::ColorTable() const {
    std::vector<TPaletteEntry> colors;
    if (root_) CollectColors(root_, colors);
    return colors;
}

TPaletteHandle BuildOctreePalette(TDIB& reader, int colors, int colorBits, bool withSystemColors) {
    // With system colours the table is always 256 entries: 10 system colours, 236 found ones, then
    // 10 system colours at 246..255.
    const int entries = withSystemColors ? 256 : std::clamp(colors, 1, 256);
    const int maxColors = withSystemColors ? 236 : entries;
    const int first = withSystemColors ? 10 : 0;

    TColorQuantizer quantizer(maxColors, colorBits);
    quantizer.ProcessImage(reader);
    const std::vector<TPaletteEntry> found = quantizer.ColorTable();

    std::vector<TPaletteEntry> palette(size_t(entries), TPaletteEntry{0, 0, 0, 0});
    if (withSystemColors) {
        const TPalette& system = SystemPalette20();
        for (int i = 0; i < 10; ++i) {
            palette[size_t(i)] = system.Entry(i);
            palette[size_t(246 + i)] = system.Entry(10 + i);
        }
        // Clears the flags the system entries brought along.
        for (TPaletteEntry& e : palette) e.peFlags = 0;
    }
    // Found colours go in from `first`, and unfilled entries stay black: 16 entries with 5 colours
    // leave 5..15 black.
    std::copy_n(found.begin(), std::min<size_t>(found.size(), size_t(maxColors)), palette.begin() + first);
    return CreatePalette(std::move(palette));
}

TPaletteHandle BuildOctreePaletteOf(TBitmap& bitmap, int colors, int colorBits, bool withSystemColors) {
    // The reader converts the bitmap to 24 bits per pixel, which ProcessImage requires.
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    return BuildOctreePalette(reader, colors, colorBits, withSystemColors);
}

} // namespace zapic
