#pragma once
// Animated WebP: libwebp's animation decoder composes the frames; the demuxer tells each
// frame's rectangle, duration, dispose and blend methods.
#include <memory>
#include <vector>

#include "platform/animation.h"
#include "platform/animation_cache.h"
#include "platform/pixel_block.h"

namespace zapic {

// The animation of a WebP file's bytes, which it takes over; null when the file is not an
// animation or has one frame, and then (or when it raises) the bytes stay the caller's. Raises EInvalidGraphic for damaged data, EOutOfResources for a canvas beyond the
// bitmap limits. `cacheBytes`: what the kept canvases may take (tests make it small).
std::unique_ptr<TAnimation> OpenWebPAnimation(TPixelBlock&& file, int64_t cacheBytes = AnimationCacheBytes);

// The frames of a WebP file as its container counts them (1 for a still), without decoding any;
// 0 when the container cannot be read.
int CountWebPFrames(const uint8_t* data, size_t size);

} // namespace zapic
