// The EXIF facts of a photo come from a file's bytes through libexif and our reading of its
// GPS rationals.
#include <cstddef>
#include <cstdint>

#include "platform/exif_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::ReadExifFacts(data, size);
    return 0;
}
