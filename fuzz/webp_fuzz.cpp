// WebP reader with our glue: the canvas gate, the first frame of animations, EXIF orientation,
// ICCP colour conversion.
#include "fuzz/picture_fuzz.h"
#include "platform/webp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::fuzz::Decode<zapic::TWebPImage>(data, size);
    return 0;
}
