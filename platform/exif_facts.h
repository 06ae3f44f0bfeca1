#pragma once
// The EXIF facts people look for in a photo, read with libexif. Each is empty when the file
// does not have it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zapic {

struct TExifFacts {
    std::string Camera;       // maker and model
    std::string Lens;
    std::string DateTaken;    // as the camera wrote it
    std::string Exposure;     // "1/250 sec."
    std::string Aperture;     // "f/2.8"
    std::string ISO;
    std::string FocalLength;  // "35.0 mm"
    std::optional<double> Latitude, Longitude; // degrees, south and west negative
    bool Any() const;
};

// From the bytes of a JPEG file (or of an EXIF block, starting "Exif\0\0").
TExifFacts ReadExifFacts(const uint8_t* data, size_t size);

} // namespace zapic
