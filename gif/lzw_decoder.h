#pragma once
// GIF image data (LZW minimum code size, code stream in data sub-blocks) into a pixel buffer.
// The decoder knows nothing of frames: TGIFSubImage::DecodePixels hands it the frame's buffer.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zapic {

class TStream;

// Bytes a pixel buffer keeps beyond its last pixel, so that the decoder copies whole words.
inline constexpr size_t LZWOutputSlack = 16;

// Decodes the image data at the stream position (minimum code size, code stream in
// sub-blocks) into a zero-filled buffer of width x height + LZWOutputSlack bytes, and leaves
// the stream after the data's zero-length block (or where the data ended). Rows are `width`
// bytes; interlaced data is put into natural row order. Pixels the data does not reach take
// `fill`. Damaged data warns through `warn`; a looping table entry raises "Circular decoder
// table entry" and a minimum code size above 11 "Invalid GIF data". Returns the number of
// pixels the data gave.
int64_t DecodeLZW(TStream& stream, uint8_t* pixels, int width, int height, bool interlaced,
                  uint8_t fill, const std::function<void(const char* warning)>& warn);

} // namespace zapic
