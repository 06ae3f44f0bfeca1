/*
 * Builds the colour lookups. The fast lookup copies the palette, seeds its cell cache with the
 * exact palette colours and searches linearly for any other colour; the computed kinds only set
 * their colour count.
 */
#include "gif/color_lookup.h"

#include <cstdlib>

namespace zapic {

TFastColorLookup::TFastColorLookup(const TPalette* palette) : TColorLookup(palette) {
    kind_ = TKind::Fast;
    // -1 marks a cell not yet searched; Lookup fills such a cell on its first use.
    cache_.fill(-1);
    if (!palette) return;
    ColorCount = palette->EntryCount();
    for (int i = 0; i < ColorCount; ++i) {
        const TPaletteEntry& e = palette->Entry(i);
        entries_[size_t(i)] = {e.peRed, e.peGreen, e.peBlue};
        // An exact palette colour answers its own cell, the first entry of a cell winning.
        int16_t& slot = cache_[size_t(((e.peBlue >> 3) << 10) | ((e.peGreen >> 3) << 5) | (e.peRed >> 3))];
        if (slot < 0) slot = int16_t(i);
    }
}

int TFastColorLookup::Search(int red, int green, int blue) const {
    // The start distance is above the largest possible sum, 3 × 255 = 765, so the first entry
    // always becomes best. Only a strictly smaller distance replaces it, so ties keep the lower
    // index. With no entries the result is 0.
    int best = 0, bestDistance = 0x30000;
    for (int i = 0; i < ColorCount; ++i) {
        const TLookupColor& e = entries_[size_t(i)];
        const int d = std::abs(red - e.Red) + std::abs(green - e.Green) + std::abs(blue - e.Blue);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

TNetscapeColorLookup::TNetscapeColorLookup(const TPalette* palette) : TColorLookup(palette) {
    kind_ = TKind::Netscape;
    ColorCount = 216;
}

TGrayScaleLookup::TGrayScaleLookup(const TPalette* palette) : TColorLookup(palette) {
    kind_ = TKind::GrayScale;
    ColorCount = 256;
}

TMonochromeLookup::TMonochromeLookup(const TPalette* palette) : TColorLookup(palette) {
    kind_ = TKind::Monochrome;
    ColorCount = 2;
}

} // namespace zapic
