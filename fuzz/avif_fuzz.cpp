// AVIF reader: libavif's parse and decode under our limits, then the crop, the turn of the
// container's rotation and mirror, and the colour conversion of its profile or CICP values.
#include <cstdint>
#include <vector>

#include "platform/avif_image.h"
#include "platform/exceptions.h"

using namespace zapic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap bitmap;
    int depth = 0;
    std::vector<uint8_t> icc;
    try {
        // Keeps each input fast; the limits themselves are tested elsewhere.
        DecodeAVIF(data, size, bitmap, depth, icc, 4'000'000);
    } catch (const Exception&) {
    }
    return 0;
}
