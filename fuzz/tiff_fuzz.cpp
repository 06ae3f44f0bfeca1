// TIFF reader with our glue: the in-memory client procedures, the size gate, the Orientation
// tag, ICC colour conversion, our own reading of strips, tiles and planes of every sample kind
// (the strip and tile gate), and libtiff's RGBA interface for the rest.
#include "fuzz/picture_fuzz.h"
#include "platform/tiff_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::fuzz::Decode<zapic::TTIFFImage>(data, size);
    return 0;
}
