#pragma once
// The last step of a deep picture's decode: pixels held as floats of 0..1 (grey, RGB or CMYK,
// or palette indices, and an alpha channel) become the bitmap's 8-bit sRGB rows. Everything
// before this step keeps the samples' own precision; this is the one rounding to 8 bits.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/deep_color.h"

namespace zapic {

struct TDeepPixelFormat {
    TColorModel model = TColorModel::RGB;
    bool alpha = false;
    bool premultiplied = false; // colour channels multiplied by alpha
    // When not empty, the one channel holds indices into these colours (red, green, blue of
    // 0..1 per entry); the model must be RGB then.
    std::vector<float> palette;
    // The embedded profile's converter, for the model's channels; none: sRGB already.
    std::shared_ptr<const TDeepColorConverter> colors;
};

class TDeepRowWriter {
public:
    TDeepRowWriter(TDeepPixelFormat format, int maxPixels);

    // Channels of a pixel in Input(): the model's (one for a palette) and then alpha.
    int Channels() const { return channels_; }
    // Room for maxPixels pixels of Channels() floats each, interleaved.
    float* Input() { return input_.data(); }
    // Writes the first `count` pixels of Input() as blue, green, red (and alpha, straight) bytes.
    // Input() is used as scratch.
    void Write(int count, uint8_t* out);

private:
    TDeepPixelFormat format_;
    int channels_;
    std::vector<float> input_, expanded_;
    std::vector<uint16_t> words_;
};

inline uint8_t UnitToByte(float v) { return v > 0 ? (v < 1 ? uint8_t(v * 255 + 0.5f) : 255) : 0; }
inline uint16_t UnitToWord(float v) { return v > 0 ? (v < 1 ? uint16_t(v * 65535 + 0.5f) : 65535) : 0; }

} // namespace zapic
