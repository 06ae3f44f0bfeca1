#pragma once
// Animated WebP: libwebp's animation decoder composes the frames; the demuxer tells each
// frame's rectangle, duration, dispose and blend methods.
#include <memory>
#include <vector>

#include "platform/animation.h"
#include "platform/animation_cache.h"

namespace zapic {

// The animation of a WebP file's bytes; null when the file is not an animation or has one
// frame. Raises EInvalidGraphic for damaged data, EOutOfResources for a canvas beyond the
// bitmap limits. `cacheBytes`: what the kept canvases may take (tests make it small).
std::unique_ptr<TAnimation> OpenWebPAnimation(std::vector<uint8_t> file, int64_t cacheBytes = AnimationCacheBytes);

} // namespace zapic
