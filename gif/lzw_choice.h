#pragma once
// LZW coding of a frame whose pixels may take one of several indices: an unchanged pixel may
// be its colour or the transparent index, and a lossy pixel any colour close enough to the one
// wanted. The planner picks, pixel by pixel, the index that lets the current string grow, and
// gives the indices it chose and the size of the image data they make.
//
// It follows the table of TLZWEncoder exactly (a clear code first, a new entry per code, a
// clear code once the next free code reaches 4095), so that encoding the chosen indices with
// TLZWEncoder writes the very code stream counted here.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zapic {

enum TPixelFreedom : uint8_t {
    pfExact,            // only the wanted index
    pfOrTransparent,    // the wanted index or the transparent one (the pixel shows the same)
    pfTransparentOnly,  // only the transparent index
};

struct TLZWChoices {
    int Width = 0, Height = 0;
    // Per pixel, rows top-down: the index wanted and how free the pixel is.
    const uint8_t* Wanted = nullptr;
    const uint8_t* Freedom = nullptr;
    int Transparent = -1;   // the transparent index; -1 when the frame has none
    int MinCodeSize = 2;
    // Lossy coding: a wanted index may be replaced by any index whose colour lies within
    // `Tolerance` of its own (sum of the three component differences); 0 is lossless.
    const uint8_t* Palette = nullptr;  // red, green, blue per entry
    int PaletteSize = 0;
    int Tolerance = 0;
};

// The chosen index of every pixel goes to `out` (Width x Height bytes); returns the bytes the
// image data takes in a file: the minimum code size, the sub-blocks with their size bytes and
// the terminator.
size_t PlanLZW(const TLZWChoices& choices, uint8_t* out);

} // namespace zapic
