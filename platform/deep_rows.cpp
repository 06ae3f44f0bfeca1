/*
 * Turns float pixels of 0..1 into 8-bit sRGB rows in blue, green, red order, plus straight alpha.
 * The constructor sizes every buffer for maxPixels, so Write never allocates. The caller fills
 * Input() with Channels() floats per pixel, then calls Write. Write expands palette indices to
 * RGB, unpremultiplies in place, writes alpha, and then converts colour through the profile
 * converter or by a direct rule per model.
 */
#include "platform/deep_rows.h"

#include <algorithm>

namespace zapic {

TDeepRowWriter::TDeepRowWriter(TDeepPixelFormat format, int maxPixels) : format_(std::move(format)) {
    // A palette picture carries one index channel in place of the model's channels.
    const int colour = format_.palette.empty() ? ChannelCount(format_.model) : 1;
    channels_ = colour + (format_.alpha ? 1 : 0);
    input_.resize(size_t(maxPixels) * size_t(channels_));
    // Room for RGB (and alpha) after the palette lookup.
    if (!format_.palette.empty()) expanded_.resize(size_t(maxPixels) * size_t(3 + (format_.alpha ? 1 : 0)));
    // Needed only when a converter takes 16-bit input.
    if (format_.colors) words_.resize(size_t(maxPixels) * size_t(ChannelCount(format_.model)));
}

void TDeepRowWriter::Write(int count, uint8_t* out) {
    const bool alpha = format_.alpha;
    float* pixels = input_.data();
    if (!format_.palette.empty()) {
        const size_t entries = format_.palette.size() / 3;
        const float* table = format_.palette.data();
        float* to = expanded_.data();
        const int from = channels_, step = alpha ? 4 : 3;
        for (int i = 0; i < count; ++i, to += step) {
            const float index = pixels[size_t(i) * size_t(from)];
            // The index is rounded and clamped: 2.6 gives entry 3, a value past the end gives the
            // last entry, and a value of 0 or less gives entry 0.
            const size_t k = index > 0 ? std::min(size_t(index + 0.5f), entries - 1) : 0;
            to[0] = table[3 * k], to[1] = table[3 * k + 1], to[2] = table[3 * k + 2];
            if (alpha) to[3] = pixels[size_t(i) * size_t(from) + 1];
        }
        pixels = expanded_.data();
    }
    const int colour = ChannelCount(format_.model);
    const int step = colour + (alpha ? 1 : 0);
    // Unpremultiplied in place, since Input() is scratch; for example, a colour of 0.25 with alpha
    // 0.5 gives 0.5, capped at 1.
    if (alpha && format_.premultiplied)
        for (int i = 0; i < count; ++i) {
            float* p = pixels + size_t(i) * size_t(step);
            const float a = p[colour];
            if (a <= 0 || a >= 1) continue;
            for (int c = 0; c < colour; ++c) p[c] = std::min(p[c] / a, 1.0f);
        }
    const int outStep = alpha ? 4 : 3;
    // Alpha is written before conversion; the converter, called with outAlpha, keeps every fourth
    // byte.
    if (alpha)
        for (int i = 0; i < count; ++i) out[4 * i + 3] = UnitToByte(pixels[size_t(i) * size_t(step) + size_t(colour)]);

    if (format_.colors) {
        uint16_t* words = words_.data();
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < colour; ++c) words[i * colour + c] = UnitToWord(pixels[size_t(i) * size_t(step) + size_t(c)]);
        format_.colors->Convert(words, out, count, alpha);
        return;
    }
    switch (format_.model) {
    case TColorModel::Grey:
        // A grey value goes into all three bytes.
        for (int i = 0; i < count; ++i, out += outStep) out[0] = out[1] = out[2] = UnitToByte(pixels[size_t(i) * size_t(step)]);
        break;
    case TColorModel::RGB:
        for (int i = 0; i < count; ++i, out += outStep) {
            const float* p = pixels + size_t(i) * size_t(step);
            out[0] = UnitToByte(p[2]), out[1] = UnitToByte(p[1]), out[2] = UnitToByte(p[0]);
        }
        break;
    case TColorModel::CMYK:
        // Without a profile: each ink takes away its share of light, black from all three.
        for (int i = 0; i < count; ++i, out += outStep) {
            const float* p = pixels + size_t(i) * size_t(step);
            // For example, C 0.2, M 0, Y 0, K 0.5 give white 0.5, so red is 0.8 × 0.5 = 0.4, which
            // becomes 102.
            const float white = 1 - std::min(std::max(p[3], 0.0f), 1.0f);
            out[0] = UnitToByte((1 - p[2]) * white), out[1] = UnitToByte((1 - p[1]) * white);
            out[2] = UnitToByte((1 - p[0]) * white);
        }
        break;
    }
}

} // namespace zapic
