#pragma once
// One frame of an animated PNG decoded with libpng: a PNG stream of its own is put together
// from the file's header (with the frame's size), the chunks every frame shares and the
// frame's image data, and read as any PNG is.
#include <memory>

#include "platform/apng_chunks.h"
#include "platform/bitmap.h"

namespace zapic {

class TColorConverter;

// Decodes frame `index` into `out` (pf32bit, straight alpha, the frame's own size; its pixel
// memory is reused when the size is unchanged). `colors` receives the converter of the file's
// ICC profile (none for sRGB). Raises EInvalidGraphic for damaged data.
void DecodeAPNGFrame(const uint8_t* file, const TAPNGLayout& layout, int index, TBitmap& out,
                     std::shared_ptr<const TColorConverter>* colors = nullptr);

} // namespace zapic
