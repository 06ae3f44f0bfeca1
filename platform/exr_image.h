#pragma once
// OpenEXR pictures over OpenEXRCore: the first part that is not deep, in scanlines or tiles (the
// full-resolution level), every compression the library decodes. R, G, B (or Y) and A channels,
// half, float or 32-bit integer, are read as floats; so are those of the first layer that has
// R, G and B ("diffuse.R", ...), or the one channel of a single-channel picture, shown grey.
// The light is linear with 1 as SDR white and is tone-mapped from the picture's brightest pixel
// (hdr_tone_map.h), in the primaries of its chromaticities. Alpha is premultiplied in the
// file and straight in the bitmap.
#include "platform/raster_image.h"

namespace zapic {

class TEXRImage : public TRasterImage {
public:
    const char* ClassName() const override { return "TEXRImage"; }
    // The brightest max(R, G, B) of the last picture loaded, 1 being SDR white.
    double Peak() const { return peak_; }

protected:
    std::string FormatName() const override { return "OpenEXR"; }
    void Decode(const uint8_t* data, size_t size, TBitmap& out) override;
    void Decoded() override { peak_ = pendingPeak_; }

private:
    double peak_ = 0, pendingPeak_ = 0;
};

} // namespace zapic
