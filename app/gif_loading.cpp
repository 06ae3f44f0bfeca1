#include "app/gif_loading.h"

#include "platform/exceptions.h"

namespace zapic {

void DecodeGIFFileInto(const std::string& fileName, TBitmap&) {
    // Filled in by the GIF codec: TGIFImage read from a file stream, then assigned to target.
    throw EInvalidGraphic("GIF pictures cannot be read yet: " + fileName);
}

} // namespace zapic
