// HEIF reader: libheif's parse and decode (HEVC and AV1) under our limits, then the colour
// conversion of its profile or nclx values.
#include <cstdint>
#include <vector>

#include "platform/exceptions.h"
#include "platform/heif_image.h"

using namespace zapic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap bitmap;
    int depth = 0;
    std::vector<uint8_t> icc;
    try {
        // Keeps each input fast; the limits themselves are tested elsewhere.
        DecodeHEIF(data, size, bitmap, depth, icc, 4'000'000);
    } catch (const Exception&) {
    }
    return 0;
}
