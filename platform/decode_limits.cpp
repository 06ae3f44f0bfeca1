/*
 * Refuses picture sizes before any pixel memory is taken, and gives the decoding libraries their
 * memory cap.
 */
#include "platform/decode_limits.h"

#include "platform/bitmap.h"
#include "platform/exceptions.h"

namespace zapic {

void CheckDecodeSize(const std::string& format, int64_t width, int64_t height, int bits) {
    if (width < 1 || height < 1) throw EInvalidGraphic(format + " image has no pixels");
    // The byte test runs only once both sides are within MaxDimension, because the || stops at the
    // first true test.
    if (width > TBitmapLimits::MaxDimension || height > TBitmapLimits::MaxDimension ||
        DIBRowBytes(width, bits) * height > TBitmapLimits::MaxPixelBytes)
        throw EOutOfResources(format + " image is too large (" + std::to_string(width) + " x " +
                              std::to_string(height) + ")");
}

int64_t DecoderMemoryCap() { return 2 * TBitmapLimits::MaxPixelBytes; }

} // namespace zapic
