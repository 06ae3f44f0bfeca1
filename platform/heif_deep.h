#pragma once
// HEIF pictures of more than 8 bits, kept at 16 bits until the display step: libheif decodes
// 16-bit little-endian RGB(A), TDeepRGBConverter makes the bitmap's rows (HDR transfers from
// nclx tone-mapped with the container's light levels, profiles converted at 16 bits).
#include <cstdint>
#include <vector>

#include <libheif/heif.h>

namespace zapic {

class TBitmap;

// Decodes the picture into `bitmap` and its raw profile into `icc` when it has more than 8
// bits; returns false, having done nothing, for 8-bit pictures. `data` is the whole file, for
// its light-level boxes. Raises as DecodeHEIF does.
bool DecodeDeepHEIF(heif_image_handle* handle, bool alpha, const uint8_t* data, size_t size, TBitmap& bitmap,
                    std::vector<uint8_t>& icc);

} // namespace zapic
