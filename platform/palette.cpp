/*
 * Holds palettes as entry vectors capped at MaxEntries and builds the shared built-in ones.
 * CreatePalette and CopyPalette return owned palettes. The three accessors return function-local
 * statics that are built once, on first call, so the references they hand out stay valid until the
 * program exits. The halftone palette puts a colour cube and a grey ramp between the two halves of
 * the 20-entry system table.
 */
#include "platform/palette.h"

#include <algorithm>

namespace zapic {

TPalette::TPalette(std::vector<TPaletteEntry> entries) : entries_(std::move(entries)) {
    // Entries past MaxEntries are dropped from the end, so a 300-entry vector keeps its first 256.
    if (entries_.size() > MaxEntries) entries_.resize(MaxEntries);
}

int TPalette::GetEntries(int start, int count, TPaletteEntry* out) const {
    // A start outside the palette, an empty palette or a non-positive count copies nothing.
    // Otherwise the count is clamped to the entries left: with 16 entries, start 10 and count 20
    // copies 6.
    if (start < 0 || start >= EntryCount() || count <= 0) return 0;
    int n = std::min(count, EntryCount() - start);
    std::copy_n(entries_.begin() + start, n, out);
    return n;
}

int TPalette::NearestIndex(TColor color) const {
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    // An empty palette yields 0. The starting distance exceeds the largest possible one, 3 x 255 x
    // 255 = 195075.
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < EntryCount(); ++i) {
        const TPaletteEntry& e = entries_[size_t(i)];
        int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            // Nothing can beat an exact match, so the scan stops here.
            if (d == 0) break;
        }
    }
    return best;
}

TPaletteHandle CreatePalette(std::vector<TPaletteEntry> entries) {
    return std::make_unique<TPalette>(std::move(entries));
}

TPaletteHandle CopyPalette(const TPalette* palette) {
    // A null source gives a null handle.
    return palette ? std::make_unique<TPalette>(*palette) : nullptr;
}

namespace {
constexpr TPaletteEntry kSystem20[20] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
    {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};
} // namespace

const TPalette& SystemPalette20() {
    static const TPalette palette(std::vector<TPaletteEntry>(std::begin(kSystem20), std::end(kSystem20)));
    return palette;
}

const TPalette& HalftonePalette() {
    static const TPalette palette = [] {
        // Ten system entries come first, then 216 cube entries with each channel in steps of 51 (0
        // to 255) and blue varying fastest, making 226 in all.
        std::vector<TPaletteEntry> entries(std::begin(kSystem20), std::begin(kSystem20) + 10);
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    entries.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 0});
        // Grey steps fill the gap up to 246 entries, then the upper ten system colours.
        for (int i = 1; entries.size() < 246; ++i) {
            // For i = 1 to 20 this gives 12, 24, ..., 242, none of them a multiple of 51. So 20
            // greys bring the size to 246 before i reaches 21 (255). The check keeps out greys the
            // cube already holds.
            uint8_t v = uint8_t(i * 255 / 21);
            if (v % 51 == 0) continue;
            entries.push_back({v, v, v, 0});
        }
        // The last ten system entries bring the total to 256.
        entries.insert(entries.end(), std::begin(kSystem20) + 10, std::end(kSystem20));
        return TPalette(std::move(entries));
    }();
    return palette;
}

const TPalette& DefaultPaletteForBits(int bits) {
    static const TPalette mono({{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}});
    // The order of the 16-colour DIB colour table (dark colours first, then the light ones).
    static const TPalette vga({{0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0},
                               {0x80, 0x80, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0},
                               {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0}, {0x80, 0x80, 0x80, 0},
                               {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
                               {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0},
                               {0xFF, 0xFF, 0xFF, 0}});
    if (bits == 1) return mono;
    if (bits == 4) return vga;
    return HalftonePalette();
}

} // namespace zapic
