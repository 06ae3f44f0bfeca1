#pragma once
// The pixels of an AVIF picture of more than 8 bits (or with an HDR transfer), kept at full
// precision until the display step (TDeepRGBConverter). YUV of the usual matrices is converted
// here a row at a time, chroma upsampled as libavif's bilinear filter does; other matrices go
// through libavif at 16 bits, a band of rows at a time (each band with two rows more above and
// below, so that chroma upsampling sees what it would in one piece). Two matrices libavif 0.11
// refuses ("Reformat failed"), BT.2020 constant luminance (H.273 matrix coefficients 10) and
// ICtCp (14), are converted here through linear light.
#include <avif/avif.h>

#include "platform/deep_rgb.h"

namespace zapic {

class TBitmap;

// Fills `bitmap` (its size and format set: pf32bit when the picture has alpha) top row first.
// Returns libavif's result; AVIF_RESULT_REFORMAT_FAILED for matrices neither converts.
avifResult ConvertDeepAVIF(const avifImage* image, const TSampleColours& colours, TBitmap& bitmap);

} // namespace zapic
