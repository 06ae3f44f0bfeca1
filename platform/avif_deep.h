#pragma once
// The pixels of an AVIF picture of more than 8 bits, kept at 16 bits until the display step:
// libavif converts YUV to 16-bit RGB a band of rows at a time (each band with two rows more
// above and below, so that chroma upsampling sees what it would in one piece), and
// TDeepRGBConverter makes the bitmap's rows. Two matrices libavif 0.11 refuses to convert
// ("Reformat failed"), BT.2020 constant luminance (H.273 matrix coefficients 10) and ICtCp (14),
// are converted here, through linear light. 8-bit pictures with an HDR transfer come this way
// too, to be tone-mapped.
#include <avif/avif.h>

#include "platform/deep_rgb.h"

namespace zapic {

class TBitmap;

// Fills `bitmap` (its size and format set: pf32bit when the picture has alpha) top row first.
// Returns libavif's result; AVIF_RESULT_REFORMAT_FAILED for matrices neither converts.
avifResult ConvertDeepAVIF(const avifImage* image, const TSampleColours& colours, TBitmap& bitmap);

} // namespace zapic
