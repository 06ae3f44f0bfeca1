#pragma once
// LZW coding of a frame whose pixels may take one of several indices: an unchanged pixel may
// be its colour or the transparent index, and a lossy pixel any colour close enough to the one
// wanted. The planner picks, pixel by pixel, the index that lets the current string grow, and
// gives the indices it chose and the size of the image data they make.
//
// Two ways with a full table: clear it at once, as TLZWEncoder does, or keep coding with it
// while it serves and clear it only when the codes grow longer than they were. The data starts
// without a clear code (a decoder starts with a fresh table) and with the smallest minimum
// code size the indices allow.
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
    int MinCodeSize = 2;    // every index chosen stays below 2^MinCodeSize
    bool KeepFullTable = false;
    // Lossy coding: a wanted index may be replaced by any index whose colour lies within
    // `Tolerance` of its own (sum of the three component differences); 0 is lossless.
    const uint8_t* Palette = nullptr;  // red, green, blue per entry
    int PaletteSize = 0;
    int Tolerance = 0;
};

struct TLZWPlan {
    size_t Bytes = 0;          // the image data in a file: code size, sub-blocks, terminator
    bool FilledTable = false;  // the string table became full at least once
    std::vector<uint8_t> Data; // the image data itself, when asked for
};

// The chosen index of every pixel goes to `out` (Width x Height bytes).
TLZWPlan PlanLZW(const TLZWChoices& choices, uint8_t* out, bool wantData);

} // namespace zapic
