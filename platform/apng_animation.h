#pragma once
// Animated PNG: frames decoded one at a time with libpng and composed on the canvas by their
// dispose (none, background, previous) and blend (source, over) operations.
#include <memory>
#include <vector>

#include "platform/animation.h"

namespace zapic {

// The animation of a PNG file's bytes; null when the file is not an animated PNG or has one
// frame. Raises as ReadAPNGLayout does; damaged frame data raises EInvalidGraphic from Composed.
std::unique_ptr<TAnimation> OpenAPNGAnimation(std::vector<uint8_t> file);

} // namespace zapic
