#include "gif/quantize.h"

#include <algorithm>
#include <cstring>

#include "gif/dib.h"
#include "gif/gif_exception.h"

namespace zapic {

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : maxColors_(std::max(maxColors, 1)), colorBits_(std::clamp(colorBits, 1, 8)) {
    nodes_.resize(1);
    // Every node lies on the path of a leaf, and there are at most maxColors + 1 leaves.
    nodes_.reserve(size_t(std::min(maxColors_, 4096) + 1) * size_t(colorBits_ + 1) + 1);
}

uint32_t TColorQuantizer::NewNode(int level) {
    uint32_t node;
    if (!freeNodes_.empty()) {
        node = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[node] = TOctreeNode{};
    } else {
        node = uint32_t(nodes_.size());
        nodes_.emplace_back();
    }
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

void TColorQuantizer::AddRun(uint8_t red, uint8_t green, uint8_t blue, uint32_t count) {
    auto insert = [&](uint32_t n) {
        if (!root_) root_ = NewNode(0);
        uint32_t node = root_;
        for (int level = 0;; ++level) {
            if (nodes_[node].Leaf) {
                TOctreeNode& leaf = nodes_[node];
                leaf.PixelCount += n;
                leaf.RedSum += uint64_t(red) * n;
                leaf.GreenSum += uint64_t(green) * n;
                leaf.BlueSum += uint64_t(blue) * n;
                return;
            }
            const int shift = 7 - level;
            const int index = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
            uint32_t child = nodes_[node].Children[index];
            if (!child) {
                child = NewNode(level + 1);
                nodes_[node].Children[index] = child;
            }
            node = child;
        }
    };
    insert(1);
    while (leafCount_ > maxColors_) Reduce();
    if (count > 1) insert(count - 1);
}

void TColorQuantizer::Reduce() {
    int level = colorBits_ - 1;
    while (level > 0 && !reducible_[level]) --level;
    const uint32_t node = reducible_[level];
    if (!node) {
        // Only a tree reduced to its root gets here, and that holds a single leaf.
        leafCount_ = std::min(leafCount_, maxColors_);
        return;
    }
    reducible_[level] = nodes_[node].NextReducible;
    TOctreeNode& n = nodes_[node];
    int children = 0;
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
    leafCount_ += 1 - children;
}

void TColorQuantizer::AddRow(const uint8_t* bgr, int width) {
    int x = 0;
    while (x < width) {
        const uint8_t* p = bgr + 3 * x;
        int end = x + 1;
        while (end < width && std::memcmp(bgr + 3 * end, p, 3) == 0) ++end;
        AddRun(p[2], p[1], p[0], uint32_t(end - x));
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
        for (TPaletteEntry& e : palette) e.peFlags = 0;
    }
    std::copy_n(found.begin(), std::min<size_t>(found.size(), size_t(maxColors)), palette.begin() + first);
    return CreatePalette(std::move(palette));
}

TPaletteHandle BuildOctreePaletteOf(TBitmap& bitmap, int colors, int colorBits, bool withSystemColors) {
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    return BuildOctreePalette(reader, colors, colorBits, withSystemColors);
}

} // namespace zapic
