#pragma once
// Logical palettes: the stand-in for the platform's palette objects. A palette is owned
// through TPaletteHandle; a `const TPalette*` is borrowed.
#include <memory>
#include <vector>

#include "platform/types.h"

namespace zapic {

class TPalette {
public:
    static constexpr int MaxEntries = 256;
    TPalette() = default;
    // Keeps at most MaxEntries entries.
    explicit TPalette(std::vector<TPaletteEntry> entries);

    int EntryCount() const { return int(entries_.size()); }
    const std::vector<TPaletteEntry>& Entries() const { return entries_; }
    // Copies up to count entries from start; returns how many were copied.
    int GetEntries(int start, int count, TPaletteEntry* out) const;
    const TPaletteEntry& Entry(int index) const { return entries_[size_t(index)]; }
    // Index of the entry nearest to the colour (squared RGB distance; first wins on a tie).
    int NearestIndex(TColor color) const;
    friend bool operator==(const TPalette&, const TPalette&) = default;

private:
    std::vector<TPaletteEntry> entries_;
};

using TPaletteHandle = std::unique_ptr<TPalette>;

TPaletteHandle CreatePalette(std::vector<TPaletteEntry> entries);
TPaletteHandle CopyPalette(const TPalette* palette);
// The system's 20 static colours (the default palette), in the platform's order.
const TPalette& SystemPalette20();
// The platform's 256-entry halftone palette: the 20 system colours around a 6 x 6 x 6 cube.
const TPalette& HalftonePalette();
// The palette a bitmap of `bits` per pixel gets when it has none of its own: black and white
// for 1, the 16 VGA colours for 4, the halftone palette for 8 (and for any other depth).
const TPalette& DefaultPaletteForBits(int bits);

} // namespace zapic
