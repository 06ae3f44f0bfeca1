#pragma once
// ICC colour management for pictures of more than 8 bits: 16-bit grey, RGB or CMYK samples in
// the colours of an embedded profile become 8-bit sRGB in one LittleCMS transform, so that the
// only rounding to 8 bits is the last step. Converters are cached per profile, as the 8-bit ones.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zapic {

enum class TColorModel { Grey, RGB, CMYK };

int ChannelCount(TColorModel model);

class TDeepColorConverter {
public:
    // None for a profile that cannot be read, one whose colour space is not the model's, or an
    // RGB profile that describes sRGB (nothing to do).
    static std::shared_ptr<const TDeepColorConverter> FromICC(const uint8_t* icc, size_t size, TColorModel model);

    // `count` pixels of the model's channels (0..65535, interleaved) to blue, green, red bytes;
    // with `outAlpha` every fourth output byte is skipped and keeps its value.
    void Convert(const uint16_t* in, uint8_t* out, int count, bool outAlpha) const;

    struct Impl;
    explicit TDeepColorConverter(std::unique_ptr<Impl> impl);
    ~TDeepColorConverter();

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace zapic
