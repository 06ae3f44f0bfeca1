// HEIF reader: libheif's parse and decode (HEVC and AV1) under our limits, then the colour
// conversion of its profile or nclx values.
#include <cstdint>
#include <vector>

#include "platform/exceptions.h"
#include "platform/heif_image.h"

using namespace zapic;

// libheif's AV1 path leaves a 40-byte picture of libdav1d behind on some broken streams: a leak
// inside the libraries, not of ours, named here so that the fuzzer goes on looking for ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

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
