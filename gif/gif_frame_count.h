#pragma once
// How many frames a GIF file holds, read from its block structure alone: the image data is
// skipped sub-block by sub-block, never decoded, so counting costs a walk over the bytes.
#include <cstddef>
#include <cstdint>

namespace zapic {

// The image descriptors of the GIF in `data`, as the reader finds its header (the signature in
// any case, any version, or four bytes further on); 0 when there is no GIF header. Counting
// stops where the blocks end, are cut short or stop making sense, as reading does.
int CountGIFFrames(const uint8_t* data, size_t size);

} // namespace zapic
