#pragma once
// TIFF pictures over libtiff: strips and tiles, one plane or separate planes, every compression
// libtiff decodes. Grey, RGB, palette and CMYK pictures of any sample kind (1- to 64-bit
// integers, 16- to 64-bit floating point) are converted from their own samples at full
// precision (tiff_samples.h); YCbCr, CIE L*a*b* and the rest through libtiff's 8-bit RGBA
// interface. The first page is shown and the number of pages is known. The Orientation tag
// turns the picture upright, an ICC profile tag (grey, RGB or CMYK) decides the colours.
// libtiff's messages go to this object, never to stderr.
#include "platform/raster_image.h"

namespace zapic {

class TTIFFImage : public TRasterImage {
public:
    const char* ClassName() const override { return "TTIFFImage"; }
    // Pages (image directories) of the last file loaded; the first is shown.
    int PageCount() const { return pageCount_; }

protected:
    std::string FormatName() const override { return "TIFF"; }
    void Decode(const uint8_t* data, size_t size, TBitmap& out) override;
    void Decoded() override { pageCount_ = pendingPages_; }

private:
    int pageCount_ = 0;
    int pendingPages_ = 0;
};

} // namespace zapic
