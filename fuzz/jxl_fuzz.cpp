// JPEG XL reader with our glue: the size gate, the pixel callback, ICC colour conversion.
#include "fuzz/picture_fuzz.h"
#include "platform/jxl_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::fuzz::Decode<zapic::TJXLImage>(data, size);
    return 0;
}
