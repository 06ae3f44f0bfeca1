#pragma once
// JPEG XL pictures over libjxl's decoder: lossy and lossless, alpha, orientation applied by
// the decoder, colours to sRGB (the decoder converts its own XYB colours; an image kept in its
// original colour space goes through its ICC profile). An animation shows its first frame.
#include "platform/raster_image.h"

namespace zapic {

class TJXLImage : public TRasterImage {
public:
    const char* ClassName() const override { return "TJXLImage"; }

protected:
    std::string FormatName() const override { return "JPEG XL"; }
    void Decode(const uint8_t* data, size_t size, TBitmap& out) override;
};

} // namespace zapic
