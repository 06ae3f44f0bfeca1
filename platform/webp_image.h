#pragma once
// WebP pictures over libwebp: lossy, lossless and with alpha; an animated WebP shows its first
// frame as composed on its canvas. The ICCP chunk decides the colours, the EXIF chunk the
// orientation. Writing uses the compression quality (1..100) as WebP's lossy quality, or writes
// the exact pixels when lossless is chosen.
#include "platform/raster_image.h"

namespace zapic {

class TWebPImage : public TRasterImage {
public:
    const char* ClassName() const override { return "TWebPImage"; }
    // Whether the last file loaded was an animation (only its first frame is shown).
    bool Animated() const { return animated_; }
    bool Lossless() const { return lossless_; }
    void SetLossless(bool lossless) { lossless_ = lossless; }

protected:
    std::string FormatName() const override { return "WebP"; }
    void Decode(const uint8_t* data, size_t size, TBitmap& out) override;
    std::vector<uint8_t> Encode(const TBitmap& picture) const override;
    void Decoded() override { animated_ = pendingAnimated_; }

private:
    bool animated_ = false;
    bool lossless_ = false;
    bool pendingAnimated_ = false;
};

} // namespace zapic
