#pragma once
// A picture drawn from its description (an SVG document): it renders any part of itself at
// whatever size it is shown, so it stays sharp at every zoom.
#include <cstdint>

#include "platform/types.h"

namespace zapic {

class TScalableDrawing {
public:
    virtual ~TScalableDrawing() = default;
    // Renders `part` of the picture drawn at width x height into `pixels`: part.Height() rows
    // top-down, `stride` bytes apart, premultiplied B, G, R, A. Raises when it cannot.
    virtual void RenderPart(int width, int height, const TRect& part, uint8_t* pixels, int stride) const = 0;
};

} // namespace zapic
