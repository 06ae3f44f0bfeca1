// TIFF reader with our glue: the in-memory client procedures, the size gate, the Orientation
// tag, ICC colour conversion, straight alpha from libtiff's premultiplied words.
#include "fuzz/picture_fuzz.h"
#include "platform/tiff_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::fuzz::Decode<zapic::TTIFFImage>(data, size);
    return 0;
}
