#pragma once
// Animated PNG: frames decoded one at a time with libpng and composed on the canvas by their
// dispose (none, background, previous) and blend (source, over) operations.
#include <memory>
#include <vector>

#include "platform/animation.h"
#include "platform/animation_cache.h"
#include "platform/pixel_block.h"

namespace zapic {

// The animation of a PNG file's bytes, which it takes over; null when the file is not an
// animated PNG or has one frame, and then (or when its chunks are damaged) the bytes stay the
// caller's. Raises as ReadAPNGLayout does; damaged frame data raises EInvalidGraphic from Composed.
// `cacheBytes`: what the checkpoints may take (tests make it small).
std::unique_ptr<TAnimation> OpenAPNGAnimation(TPixelBlock&& file, int64_t cacheBytes = AnimationCacheBytes);

// The frames of a PNG file as its animation chunks count them (1 for a still), without
// decoding any; 0 when the chunks are damaged.
int CountAPNGFrames(const uint8_t* data, size_t size);

} // namespace zapic
