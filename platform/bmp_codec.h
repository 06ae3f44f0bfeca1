#pragma once
// The Windows bitmap file format: every common variant read, the bitmap's own format written.
#include <cstdint>

#include "platform/bitmap.h"

namespace zapic {

class TStream;

// Reads one BMP file from the stream's position and leaves the stream after its pixel data.
// Damaged or hostile bytes raise EInvalidGraphic; pictures whose pixels would need more than
// maxPixelBytes are refused before anything is allocated.
TBitmap ReadBMP(TStream& stream, int64_t maxPixelBytes = TBitmapLimits::MaxPixelBytes);

// Writes the bitmap as a BMP file in its own pixel format (bottom-up rows, the colour table of
// indexed formats, 5-6-5 masks for pf16bit). An empty bitmap raises EInvalidGraphicOperation.
void WriteBMP(TStream& stream, const TBitmap& bitmap);

} // namespace zapic
