#pragma once
// GIF image data (LZW minimum code size, code stream in data sub-blocks) into frame pixels.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zapic {

class TStream;
class TGIFSubImage;

// Bytes a pixel buffer keeps beyond its last pixel, so that the decoder copies whole words.
inline constexpr size_t LZWOutputSlack = 16;

// Fills the frame's pixels from the image data at the stream position and leaves the stream
// after the data's zero-length block (or where the data ended). Pixels the data does not reach
// keep the fill value (the transparent index of a transparent frame, else 0). Damaged data
// warns through the frame; a looping table entry raises "Circular decoder table entry" and a
// minimum code size above 11 "Invalid GIF data".
void DecodeFramePixels(TGIFSubImage& frame, TStream& stream);

// The decoder itself, for a zero-filled buffer of width x height + LZWOutputSlack bytes. Rows are `width` bytes;
// interlaced data is put into natural row order. Returns the number of pixels the data gave.
int64_t DecodeLZW(TStream& stream, uint8_t* pixels, int width, int height, bool interlaced,
                  uint8_t fill, const std::function<void(const char* warning)>& warn);

} // namespace zapic
