#pragma once
// Colour reduction with libimagequant, the quantiser of pngquant: a palette fitted to the
// picture and its pixels mapped to it, without dithering or with libimagequant's own
// error diffusion.
#include <cstdint>
#include <memory>

#include "platform/bitmap.h"
#include "platform/palette.h"

namespace zapic {

// A palette of at most `colors` entries (2..256) for a 24-bit picture.
TPaletteHandle ImageQuantPalette(const TBitmap& picture24, int colors);

// The picture reduced to an 8-bit bitmap with at most `colors` colours; `dither` spreads the
// error as libimagequant does (Floyd-Steinberg with its edge rules). The source is converted
// to 24 bits per pixel for good.
std::unique_ptr<TBitmap> ImageQuantReduce(TBitmap& source, int colors, bool dither);

} // namespace zapic
