#pragma once
// A GIF as a TAnimation, so that it plays, steps and shows its frames the way every other
// animated format does: the codec reads the file and decodes each frame's pixels; the frames
// are composed here on a canvas with transparency, by their disposal methods. Area left
// transparent shows whatever the picture is shown over, as for WebP and APNG.
#include <memory>

#include "platform/animation.h"
#include "platform/pixel_block.h"

namespace zapic {

class TGIFImage;

// The GIF's frames; any number of them, one included. Raises GIFException (an EInvalidGraphic)
// when the file cannot be read at all; what it could live with is in Warnings().
std::unique_ptr<TAnimation> GIFAnimation(std::unique_ptr<TGIFImage> gif);
// Reads the GIF from its bytes (they stay the caller's).
std::unique_ptr<TAnimation> GIFAnimationOfBytes(const TPixelBlock& bytes);
// The GIF behind an animation made here; null for an animation of another format. For writing
// a GIF out with its own colours and blocks.
const TGIFImage* GIFOfAnimation(const TAnimation& animation);
// The registry's opener for GIF files: the animation when the file has several frames, else
// null. The bytes stay the caller's.
std::unique_ptr<TAnimation> OpenGIFAnimation(TPixelBlock&& bytes);

} // namespace zapic
