#pragma once
// PNG pictures over libpng: every colour type and bit depth, palettes with transparency, 16-bit
// reduced to 8 bits per channel, interlaced files; the iCCP profile or the gAMA chunk decide
// the colours, an eXIf chunk the orientation. An animated PNG shows its default image. Pictures
// with transparency keep it as alpha; writing keeps it too.
#include "platform/raster_image.h"

namespace zapic {

class TPNGImage : public TRasterImage {
public:
    const char* ClassName() const override { return "TPNGImage"; }

protected:
    std::string FormatName() const override { return "PNG"; }
    void Decode(const uint8_t* data, size_t size, TBitmap& out) override;
    std::vector<uint8_t> Encode(const TBitmap& picture) const override;
};

} // namespace zapic
