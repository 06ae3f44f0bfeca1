#pragma once
// Colour reduction of a platform bitmap to an 8-bit one: a palette and lookup chosen by the
// reduction method, a ditherer by the dither method.
#include <cstdint>
#include <memory>

#include "gif/dither.h"
#include "platform/bitmap.h"
#include "platform/palette.h"

namespace zapic {

enum TColorReduction : uint8_t {
    rdNone,          // a 24-bit copy
    rdSystem20,      // the 20 system colours
    rdHalftone,      // the platform's halftone palette
    rdSystemGray4,   // four system greys
    rdMonochrome,    // black and white
    rdGray256,       // 256 greys
    rdCube216,       // the 6 x 6 x 6 cube
    rdOctree,        // 2^bits optimised colours
    rdOctreeSystem,  // 236 optimised colours and the 20 system colours
    rdGivenPalette,  // the palette passed in
    rdImageQuant,    // 2^bits colours fitted by libimagequant
};

// A new bitmap (the caller owns it): 8 bits per pixel for every method but rdNone. The source
// is converted to 24 bits per pixel for good (except for rdNone). A method or dither method
// outside the tables, or a palette without entries, gives an empty bitmap. `bits` (1..8) sets
// the colour count of rdOctree and rdImageQuant. rdImageQuant maps the pixels itself for
// nearest colour and Floyd-Steinberg (libimagequant's own dithering), and through the chosen
// ditherer for the other kernels.
std::unique_ptr<TBitmap> ReduceBitmap(TBitmap& source, TColorReduction method, TDitherMode dither, int bits,
                                      const TPalette* palette);

} // namespace zapic
