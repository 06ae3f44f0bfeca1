#pragma once
// Animated PNG: frames decoded one at a time with libpng and composed on the canvas by their
// dispose (none, background, previous) and blend (source, over) operations.
#include <memory>
#include <vector>

#include "platform/animation.h"
#include "platform/animation_cache.h"

namespace zapic {

// The animation of a PNG file's bytes; null when the file is not an animated PNG or has one
// frame. Raises as ReadAPNGLayout does; damaged frame data raises EInvalidGraphic from Composed.
// `cacheBytes`: what the checkpoints may take (tests make it small).
std::unique_ptr<TAnimation> OpenAPNGAnimation(std::vector<uint8_t> file, int64_t cacheBytes = AnimationCacheBytes);

} // namespace zapic
