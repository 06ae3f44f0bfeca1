// The EXIF orientation reset walks the JPEG headers and the first IFD of a file's EXIF block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jpeg_transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> jpeg(data, data + size);
    zapic::ResetEXIFOrientation(jpeg);
    return 0;
}
