// OpenEXR reader with our glue: the in-memory reads, the choice of part and channels, the size
// and block gates, the channel planes, and the tone mapping from the picture's peak.
#include "fuzz/picture_fuzz.h"
#include "platform/exr_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::fuzz::Decode<zapic::TEXRImage>(data, size);
    return 0;
}
