#pragma once
// What a JPEG file says about its pixels outside the image data: the EXIF orientation (APP1)
// and the ICC profile (APP2, split over numbered chunks). Read by walking the markers before
// the first scan, each length checked against the file.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zapic {

struct TJPEGMetadata {
    int orientation = 1;
    // Empty when there is none, or when its chunks are missing, repeated or inconsistent.
    std::vector<uint8_t> icc;
};

TJPEGMetadata ReadJPEGMetadata(const uint8_t* data, size_t size);

} // namespace zapic
