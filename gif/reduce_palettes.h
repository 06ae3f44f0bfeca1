#pragma once
// The fixed palettes of colour reduction. Each maker returns a new palette the caller owns.
#include <cstdint>

#include "platform/palette.h"

namespace zapic {

// Palette entry flag that keeps an entry from being merged with the system's colours.
constexpr uint8_t PC_NOCOLLAPSE = 0x04;

// 216 entries: r x 36 + g x 6 + b = (51 r, 51 g, 51 b) for r, g, b in 0..5.
TPaletteHandle CubePalette216();
// 256 greys, entry i = (i, i, i).
TPaletteHandle GrayPalette256();
// Black and white.
TPaletteHandle MonoPalette();
// The greys 0, 128, 192 and 255.
TPaletteHandle SystemGrayPalette();

} // namespace zapic
