#pragma once
// TIFF pictures over libtiff: strips and tiles; no compression, LZW, Deflate, PackBits and JPEG
// (whatever libtiff decodes); 1 to 16 bits per sample, palettes, alpha, CMYK. The first page
// is shown and the number of pages is known. The Orientation tag turns the picture upright, an
// ICC profile tag decides the colours. libtiff's messages go to this object, never to stderr.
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
