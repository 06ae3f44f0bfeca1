#pragma once
// The display step of RGB pictures decoded at more than 8 bits (AVIF, HEIF and JPEG XL of 10,
// 12 or 16 bits, 16-bit PNG): 16-bit rows to the bitmap's 8-bit sRGB rows in one conversion.
// High-dynamic-range transfers (PQ, HLG) are tone-mapped (hdr_tone_map.h); an ICC profile or
// CICP colours are converted at 16 bits (deep_color.h); sRGB is rounded once.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hdr_tone_map.h"

namespace zapic {

class TDeepColorConverter;

// What a container says of its picture's colours.
struct TSampleColours {
    std::vector<uint8_t> icc; // an embedded profile decides when there is one
    int primaries = 2;        // else ITU-T H.273 colour primaries ...
    int transfer = 2;         // ... and transfer characteristics (2: unspecified, read as sRGB)
    // The content's peak in cd/m²: the content light level (MaxCLL), else the mastering
    // display's peak; 0 when the file says neither.
    double peakNits = 0;
    // An HDR transfer decides over the profile: HDR pictures carry a profile for older readers.
    bool HDR() const { return IsHDRTransfer(transfer); }
};

class TDeepRGBConverter {
public:
    // Rows of `width` pixels of red, green, blue (and alpha) samples of 0..inputMax.
    TDeepRGBConverter(const TSampleColours& colours, bool alpha, bool premultiplied, int width, int inputMax = 65535);
    ~TDeepRGBConverter();

    // One row to blue, green, red (and straight alpha) bytes.
    void ConvertRow(const uint16_t* in, uint8_t* out);
    // The same from floats of 0..1 (red, green and blue, straight), with alpha of 0..alphaMax in
    // a row of its own, or none (opaque). The floats are used as scratch.
    void ConvertSignals(float* rgb, const uint16_t* alpha, int alphaMax, uint8_t* out);

private:
    bool alpha_, premultiplied_;
    int width_, inputMax_;
    std::unique_ptr<THDRToSDR> hdr_;
    std::shared_ptr<const TDeepColorConverter> profile_;
    std::vector<uint8_t> toByte_;  // input to an 8-bit level, for sRGB
    std::vector<float> unit_;      // scratch: one row as floats of 0..1
    std::vector<uint16_t> words_;  // scratch: one row of full-range 16-bit colours
};

// H.273 content light level and mastering display boxes of an ISO base media file (AVIF,
// HEIF): the peak they state in cd/m², 0 when there is neither. The boxes are found in the
// item properties, `clli` before `mdcv`.
double ContainerPeakNits(const uint8_t* data, size_t size);

} // namespace zapic
