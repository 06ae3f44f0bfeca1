#pragma once
// The gate every picture decoder passes before it allocates: the size a file claims is checked
// against the bitmap limits (and must not be empty) while nothing but the header has been read,
// so a tiny file that claims 100000 x 100000 fails at once.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zapic {

// Metadata blocks (ICC profiles, EXIF) larger than this are ignored rather than read.
constexpr size_t MaxMetadataBytes = size_t(16) << 20;

// Raises EInvalidGraphic "<format> image has no pixels" for a width or height below 1, and
// EOutOfResources "<format> image is too large (W x H)" when a bitmap of that size at `bits`
// per pixel would pass TBitmapLimits.
void CheckDecodeSize(const std::string& format, int64_t width, int64_t height, int bits = 32);

// The pixel memory a library may take for a picture that passed CheckDecodeSize, with room
// for its own working rows; handed to the libraries' allocation caps.
int64_t DecoderMemoryCap();

} // namespace zapic
