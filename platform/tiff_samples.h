#pragma once
// A TIFF page's own samples, read by strips, scanlines or tiles and converted here rather than
// through libtiff's RGBA interface, which knows only 8 bits: grey, RGB, palette and CMYK
// pictures of 1- to 64-bit integers and of 16-, 24-, 32- and 64-bit floating point, in one
// plane or separate planes, with alpha, in the colours of their ICC profile.
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

namespace zapic {

class TBitmap;

// Whether ReadTIFFSamples decodes the current page; the others (YCbCr, CIE L*a*b*, LogLuv, ...)
// are left to the RGBA interface.
bool ReadsTIFFSamples(TIFF* tif);

// Decodes the current page (its size checked already) into `out` at the stored orientation:
// pf24bit, or pf32bit with straight alpha. Integers are scaled by their type's range (signed
// ones from the lowest value up); floating point by SMinSampleValue and SMaxSampleValue when the
// page has them, else by 0..1 widened to the picture's own lowest and highest values.
// Raises EInvalidGraphic "TIFF image is not valid: ..." with `libraryError` (libtiff's first
// message, read when a call fails) or a reason of its own.
void ReadTIFFSamples(TIFF* tif, const std::vector<uint8_t>& icc, const std::string& libraryError, TBitmap& out);

} // namespace zapic
