/*
 * Builds the fixed palettes used in colour reduction; the grey and black-and-white ones mark every
 * entry PC_NOCOLLAPSE.
 */
#include "gif/reduce_palettes.h"

#include <vector>

namespace zapic {

TPaletteHandle CubePalette216() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(216);
    // Blue varies fastest, so the index is 36 r + 6 g + b. Since 51 x 5 = 255 the levels span the
    // full range, and index 215 is white.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) entries.push_back({uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b), 0});
    return CreatePalette(std::move(entries));
}

TPaletteHandle GrayPalette256() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(256);
    for (int i = 0; i < 256; ++i) entries.push_back({uint8_t(i), uint8_t(i), uint8_t(i), PC_NOCOLLAPSE});
    return CreatePalette(std::move(entries));
}

TPaletteHandle MonoPalette() {
    return CreatePalette({{0, 0, 0, PC_NOCOLLAPSE}, {255, 255, 255, PC_NOCOLLAPSE}});
}

TPaletteHandle SystemGrayPalette() {
    std::vector<TPaletteEntry> entries;
    for (uint8_t v : {0, 128, 192, 255}) entries.push_back({v, v, v, PC_NOCOLLAPSE});
    return CreatePalette(std::move(entries));
}

} // namespace zapic
