#pragma once
// AVIF pictures over libavif. The primary image is decoded whole at load: 8, 10 and 12 bits
// come out at 8 bits per channel in sRGB (from the ICC profile or the CICP colour information),
// alpha is kept, and the container's crop, rotation and mirroring are applied here, because
// libavif only reports them.
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace zapic {

class TAVIFImage : public TGraphic {
public:
    TAVIFImage();
    ~TAVIFImage() override;
    TAVIFImage(const TAVIFImage&) = delete;
    TAVIFImage& operator=(const TAVIFImage&) = delete;

    int Width() const override { return image_.Width(); }
    int Height() const override { return image_.Height(); }

    // The upright picture: pf24bit, or pf32bit BGRA with straight alpha when the file has alpha.
    const TBitmap& Bitmap() const { return image_; }
    bool HasAlpha() const { return image_.HasAlpha(); }
    // Bits per channel of the coded picture (8, 10 or 12); 0 when empty.
    int BitDepth() const { return bitDepth_; }
    // The embedded ICC profile, empty when the file has none.
    const std::vector<uint8_t>& IccProfile() const { return icc_; }

    void Assign(const TPersistent& source) override;
    bool AssignTo(TPersistent& destination) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // Takes the rest of the stream as one AVIF file. A damaged file or one beyond the bitmap
    // limits raises (EInvalidGraphic, EOutOfResources) and the picture keeps what it held.
    void LoadFromStream(TStream& stream) override;
    // Writes the file as it was read.
    void SaveToStream(TStream& stream) const override;

    const char* ClassName() const override { return "TAVIFImage"; }

private:
    std::vector<uint8_t> file_;
    TBitmap image_;
    std::vector<uint8_t> icc_;
    int bitDepth_ = 0;
};

// Decodes AVIF bytes into `target` as TAVIFImage does; `icc` receives the embedded profile.
// A picture of more than `maxPixels` pixels is refused as one beyond the bitmap limits is.
void DecodeAVIF(const uint8_t* data, size_t size, TBitmap& target, int& bitDepth, std::vector<uint8_t>& icc,
                int64_t maxPixels = TBitmapLimits::MaxPixelBytes / 4);

} // namespace zapic
