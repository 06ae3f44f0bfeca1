// PNG reader with our glue: the size gate, eXIf orientation, iCCP colour conversion; the raw
// bytes also go through the EXIF reader and the profile cache on their own.
#include "fuzz/picture_fuzz.h"
#include "platform/png_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::fuzz::Decode<zapic::TPNGImage>(data, size);
    return 0;
}
