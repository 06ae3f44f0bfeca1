/*
 * Turns deep RGB rows into 8-bit sRGB bytes in blue, green, red order, plus straight alpha. The
 * constructor picks one path and keeps it: tone mapping for an HDR transfer, a 16-bit profile
 * converter for an ICC profile or convertible CICP, or else a table that rescales samples to
 * bytes. ConvertRow takes integer samples, removes premultiplication, writes alpha and then
 * colour; ConvertSignals does the same from floats. ContainerPeakNits reads the peak from clli and
 * mdcv boxes.
 */
#include "platform/deep_rgb.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/color_profile.h"
#include "platform/deep_color.h"
#include "platform/iso_boxes.h"

namespace zapic {

TDeepRGBConverter::TDeepRGBConverter(const TSampleColours& colours, bool alpha, bool premultiplied, int width,
                                     int inputMax)
    : alpha_(alpha), premultiplied_(alpha && premultiplied), width_(width), inputMax_(std::max(inputMax, 1)) {
    if (colours.HDR()) {
        THDRSource source;
        // Transfer 16 is PQ; every other HDR transfer is handled as HLG.
        source.transfer = colours.transfer == 16 ? THDRTransfer::PQ : THDRTransfer::HLG;
        source.primaries = ChromaticitiesForCICP(colours.primaries);
        source.peakNits = colours.peakNits;
        hdr_ = std::make_unique<THDRToSDR>(source);
        // Scratch for one row: three floats per pixel.
        unit_.resize(size_t(width) * 3);
        return;
    }
    // An embedded profile is used before CICP; HDR has already returned above.
    if (!colours.icc.empty()) {
        profile_ = TDeepColorConverter::FromICC(colours.icc.data(), colours.icc.size(), TColorModel::RGB);
    } else if (CICPConvertible(colours.primaries, colours.transfer)) {
        const std::vector<uint8_t> icc = ICCProfileForCICP(colours.primaries, colours.transfer);
        profile_ = TDeepColorConverter::FromICC(icc.data(), icc.size(), TColorModel::RGB);
    }
    // FromICC gives none for an sRGB profile, and such pictures fall through to the plain table.
    if (profile_) {
        words_.resize(size_t(width) * 3);
        return;
    }
    toByte_.resize(size_t(inputMax_) + 1);
    // Rounded rescale: with inputMax 1023, v = 512 gives (130560 + 511) / 1023 = 128.
    for (size_t v = 0; v < toByte_.size(); ++v) toByte_[v] = uint8_t((v * 255 + size_t(inputMax_) / 2) / size_t(inputMax_));
}

TDeepRGBConverter::~TDeepRGBConverter() = default;

void TDeepRGBConverter::ConvertRow(const uint16_t* in, uint8_t* out) {
    const int step = alpha_ ? 4 : 3;
    const uint32_t top = uint32_t(inputMax_);
    // Straight colour of 0..inputMax.
    auto colour = [&](const uint16_t* px, int c) -> uint32_t {
        // Samples above inputMax are clamped to it.
        const uint32_t v = std::min<uint32_t>(px[c], top);
        if (!premultiplied_) return v;
        const uint32_t a = std::min<uint32_t>(px[3], top);
        // Zero or full alpha leaves the colour as it is.
        if (a == 0 || a == top) return v;
        // Unpremultiplied with rounding: with top 1023, v = 200 and a = 400 give (204600 + 200) /
        // 400 = 512, capped at top.
        return std::min(top, (v * top + a / 2) / a);
    };
    // Alpha bytes are written first; the profile and table paths step over every fourth byte.
    if (alpha_)
        for (int x = 0; x < width_; ++x)
            out[4 * x + 3] = uint8_t((std::min<uint32_t>(in[4 * x + 3], top) * 255 + top / 2) / top);
    if (hdr_) {
        const float scale = 1.0f / float(top);
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c) unit_[size_t(3 * x + c)] = float(colour(in + step * x, c)) * scale;
        hdr_->ConvertRow(unit_.data(), 3, width_, out, step);
    } else if (profile_) {
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c)
                words_[size_t(3 * x + c)] = uint16_t((uint64_t(colour(in + step * x, c)) * 65535 + top / 2) / top);
        profile_->Convert(words_.data(), out, width_, alpha_);
    } else {
        const uint8_t* table = toByte_.data();
        for (int x = 0; x < width_; ++x, out += step) {
            const uint16_t* px = in + step * x;
            // Sample channel 2 (blue) goes to byte 0, and channel 0 (red) to byte 2.
            out[0] = table[colour(px, 2)], out[1] = table[colour(px, 1)], out[2] = table[colour(px, 0)];
        }
    }
}

void TDeepRGBConverter::ConvertSignals(float* rgb, const uint16_t* alpha, int alphaMax, uint8_t* out) {
    const int step = alpha_ ? 4 : 3;
    if (alpha_) {
        // alphaMax below 1 is raised to 1.
        const uint32_t top = uint32_t(std::max(alphaMax, 1));
        for (int x = 0; x < width_; ++x)
            out[4 * x + 3] = alpha ? uint8_t((std::min<uint32_t>(alpha[x], top) * 255 + top / 2) / top) : 255;
    }
    auto word = [](float v) { return v > 0 ? (v < 1 ? uint16_t(v * 65535 + 0.5f) : uint16_t(65535)) : uint16_t(0); };
    auto byte = [](float v) { return v > 0 ? (v < 1 ? uint8_t(v * 255 + 0.5f) : uint8_t(255)) : uint8_t(0); };
    if (hdr_) {
        hdr_->ConvertRow(rgb, 3, width_, out, step);
    } else if (profile_) {
        // Floats are clamped to 0..1 and rounded to 16 bits; for example, 1.2 gives 65535.
        for (size_t i = 0; i < size_t(width_) * 3; ++i) words_[i] = word(rgb[i]);
        profile_->Convert(words_.data(), out, width_, alpha_);
    } else {
        // Floats are read three per pixel and written out in reverse order.
        for (int x = 0; x < width_; ++x, out += step, rgb += 3) out[0] = byte(rgb[2]), out[1] = byte(rgb[1]), out[2] = byte(rgb[0]);
    }
}

namespace {

// Big-endian reads, the byte order of ISO base media boxes.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

} // namespace

double ContainerPeakNits(const uint8_t* data, size_t size) {
    double cll = 0, mastering = 0;
    ForEachItemProperty(data, size, [&](std::string_view type, const uint8_t* box, size_t boxSize) {
        // The first two bytes of clli hold MaxCLL; only the first nonzero clli counts.
        if (type == "clli" && boxSize >= 4 && cll == 0) cll = BE16(box);
        // The 32-bit value at offset 16 of mdcv is divided by 10000; for example, 10000000 gives
        // 1000 cd/m².
        if (type == "mdcv" && boxSize >= 24 && mastering == 0) mastering = BE32(box + 16) / 10000.0;
        return false;
    });
    // A nonzero content light level wins; otherwise the mastering peak is returned, which may be
    // 0.
    return cll > 0 ? cll : mastering;
}

} // namespace zapic
