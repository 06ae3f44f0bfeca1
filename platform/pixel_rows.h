#pragma once
// Rows of pixels in one working layout. Every pixel format decodes to and encodes from 32-bit
// words 0xAARRGGBB (blue first in memory, as pf32bit rows hold them), so conversions and
// raster operations are written once, row by row.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/color_matcher.h"

namespace zapic {

using TWorkPixel = uint32_t;

constexpr TWorkPixel WorkFromColor(TColor c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr TColor ColorFromWork(TWorkPixel p) {
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

// The colour table a bitmap's indices stand for: its own, or black and white for a pf1bit
// bitmap without one.
std::vector<TRGBQuad> EffectiveColorTable(const TBitmap& bitmap);
// Working pixels of the indices 0..255; indices beyond the table read as black.
std::array<TWorkPixel, 256> IndexColors(const TBitmap& bitmap);

// Pixels [x, x + count) of a row. Indexed formats go through `lut` (256 entries).
void DecodeRow(TPixelFormat format, const uint8_t* row, int x, int count, const TWorkPixel* lut,
               TWorkPixel* out);
// Raw indices of pixels [x, x + count) of an indexed row.
void DecodeIndices(TPixelFormat format, const uint8_t* row, int x, int count, uint8_t* out);
void EncodeIndices(TPixelFormat format, uint8_t* row, int x, int count, const uint8_t* in);
// Writes pixels [x, x + count); indexed formats take the matcher's nearest entry.
void EncodeRow(TPixelFormat format, uint8_t* row, int x, int count, const TWorkPixel* in,
               TColorMatcher* matcher);

} // namespace zapic
