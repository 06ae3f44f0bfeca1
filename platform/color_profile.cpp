/*
 * Builds LittleCMS converters into sRGB from an embedded ICC profile or a CICP pair, and runs them
 * over decoded rows. FromICC and FromCICP both turn their input into a profile and pass it to
 * Build under a cache key. Build gives none for sRGB or an unsupported colour space, two
 * transforms for RGB, or a 256-entry table for grey. ConvertRows then applies the table or the
 * matching transform to the bitmap's BGR or BGRA rows in place.
 */
#include "platform/color_profile.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/bitmap.h"
#include "platform/lcms_shared.h"

namespace zapic {

struct TColorConverter::Impl {
    // RGB sources: one transform per row layout. Grey sources: a table, since the rows hold
    // the grey level three times.
    TTransformHandle bgr, bgra;
    bool grey = false;
    // greyTable[g] holds the sRGB red, green and blue of grey level g.
    std::array<std::array<uint8_t, 3>, 256> greyTable{};
};

TColorConverter::TColorConverter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TColorConverter::~TColorConverter() = default;

namespace {

std::shared_ptr<const TColorConverter> Build(cmsHPROFILE source) {
    if (!source || DescribesSRGB(source)) return nullptr;
    TProfileHandle srgb = SRGBProfileHandle();
    auto impl = std::make_unique<TColorConverter::Impl>();
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE; // shared between threads
    if (cmsGetColorSpace(source) == cmsSigRgbData) {
        impl->bgr.reset(cmsCreateTransformTHR(ColorContext(), source, TYPE_BGR_8, srgb.get(), TYPE_BGR_8,
                                              INTENT_PERCEPTUAL, flags));
        impl->bgra.reset(cmsCreateTransformTHR(ColorContext(), source, TYPE_BGRA_8, srgb.get(), TYPE_BGRA_8,
                                               INTENT_PERCEPTUAL, flags | cmsFLAGS_COPY_ALPHA));
        // Both row layouts must build, or the profile gets no converter at all.
        if (!impl->bgr || !impl->bgra) return nullptr;
    } else if (cmsGetColorSpace(source) == cmsSigGrayData) {
        TTransformHandle t(cmsCreateTransformTHR(ColorContext(), source, TYPE_GRAY_8, srgb.get(), TYPE_RGB_8,
                                          INTENT_PERCEPTUAL, flags));
        if (!t) return nullptr;
        uint8_t levels[256];
        for (int i = 0; i < 256; ++i) levels[i] = uint8_t(i);
        // One run over the levels 0 to 255 fills the table, so converting a pixel later is a
        // single lookup.
        cmsDoTransform(t.get(), levels, impl->greyTable.data(), 256);
        impl->grey = true;
    } else {
        return nullptr;
    }
    return std::make_shared<const TColorConverter>(std::move(impl));
}

TConverterCache<TColorConverter>& Cache() {
    static auto* cache = new TConverterCache<TColorConverter>;
    return *cache;
}

struct Primaries {
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

// Each case gives the D65 white point (code 11 has its own) and the red, green and blue
// chromaticities for a primaries code point listed by CICPConvertible.
bool PrimariesFor(int code, Primaries& p) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    switch (code) {
    case 1:
    case 2: p = {d65, {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}}; return true;
    case 5: p = {d65, {{0.640, 0.330, 1}, {0.290, 0.600, 1}, {0.150, 0.060, 1}}}; return true;
    case 6:
    case 7: p = {d65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}}; return true;
    case 9: p = {d65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}}; return true;
    case 11: p = {{0.314, 0.351, 1.0}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}}; return true;
    case 12: p = {d65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}}; return true;
    default: return false;
    }
}

// 0: sRGB curve, otherwise a plain gamma; -1 when not handled.
double GammaFor(int transfer) {
    switch (transfer) {
    case 1:
    case 2:
    case 6:
    case 13:
    case 14:
    case 15: return 0;
    case 4: return 2.2;
    case 5: return 2.8;
    case 8: return 1.0;
    default: return -1;
    }
}

// Such pairs already show as sRGB, so FromCICP returns no converter for them.
bool IsSRGBPair(int primaries, int transfer) { return (primaries == 1 || primaries == 2) && GammaFor(transfer) == 0; }

TProfileHandle ProfileForCICP(int primaries, int transfer) {
    Primaries p;
    double gamma = GammaFor(transfer);
    if (!PrimariesFor(primaries, p) || gamma < 0) return nullptr;
    cmsToneCurve* curve;
    if (gamma == 0) {
        // Parametric curve type 4 with the sRGB parameters: exponent 2.4 above the threshold
        // 0.04045, and a linear segment of slope 1/12.92 below it.
        const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(ColorContext(), 4, srgb);
    } else {
        curve = cmsBuildGamma(ColorContext(), gamma);
    }
    if (!curve) return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    TProfileHandle profile(cmsCreateRGBProfileTHR(ColorContext(), &p.white, &p.rgb, curves));
    // Freed once, because all three channel slots point at the same curve.
    cmsFreeToneCurve(curve);
    return profile;
}

} // namespace

std::shared_ptr<const TColorConverter> TColorConverter::FromICC(const uint8_t* icc, size_t size) {
    // An ICC profile starts with a 128-byte header and a 4-byte tag count, so anything shorter
    // cannot be one.
    if (!icc || size < 132) return nullptr;
    // The key is the whole profile, so pictures that embed the same bytes share one converter.
    std::string key(reinterpret_cast<const char*>(icc), size);
    return Cache().Get(key, [&] {
        TProfileHandle profile(cmsOpenProfileFromMemTHR(ColorContext(), icc, cmsUInt32Number(size)));
        return Build(profile.get());
    });
}

std::shared_ptr<const TColorConverter> TColorConverter::FromCICP(int primaries, int transfer) {
    if (IsSRGBPair(primaries, transfer) || !CICPConvertible(primaries, transfer)) return nullptr;
    // CICP keys are a few characters and ICC keys at least 132 bytes, so the two kinds never
    // collide in the shared cache.
    std::string key = "cicp " + std::to_string(primaries) + " " + std::to_string(transfer);
    return Cache().Get(key, [&] {
        TProfileHandle profile = ProfileForCICP(primaries, transfer);
        return Build(profile.get());
    });
}

void TColorConverter::ConvertRows(TBitmap& bitmap, int first, int count) const {
    // For example, in a 100-row bitmap, first 90 with count 20 becomes rows 90 to 99; a band with
    // no rows, or a zero-width bitmap, does nothing.
    first = std::max(first, 0);
    count = std::min(count, bitmap.Height() - first);
    if (count <= 0 || bitmap.Width() == 0) return;
    const TPixelFormat format = bitmap.PixelFormat();
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit) return;
    const int bytes = format == TPixelFormat::pf32bit ? 4 : 3;
    const int width = bitmap.Width();
    if (impl_->grey) {
        for (int y = first; y < first + count; ++y) {
            uint8_t* p = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x, p += bytes) {
                // Grey rows hold the level in every byte, so the blue byte indexes the table and
                // the sRGB result is written back in B, G, R order.
                const auto& rgb = impl_->greyTable[p[0]];
                p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
            }
        }
        return;
    }
    // Rows are stored bottom-up with one stride: the band starts at its last row in memory.
    uint8_t* block = bitmap.ScanLine(first + count - 1);
    const cmsUInt32Number stride = cmsUInt32Number(bitmap.RowBytes());
    // Passing the same stride for input and output makes the transform run in place; for pf32bit,
    // the transform built with cmsFLAGS_COPY_ALPHA carries the fourth byte over.
    cmsDoTransformLineStride(bytes == 4 ? impl_->bgra.get() : impl_->bgr.get(), block, block, cmsUInt32Number(width),
                             cmsUInt32Number(count), stride, stride, 0, 0);
}

void TColorConverter::Convert(TBitmap& bitmap) const { ConvertRows(bitmap, 0, bitmap.Height()); }

bool CICPConvertible(int primaries, int transfer) {
    Primaries p;
    return PrimariesFor(primaries, p) && GammaFor(transfer) >= 0;
}

std::vector<uint8_t> ICCProfileForCICP(int primaries, int transfer) {
    TProfileHandle profile = ProfileForCICP(primaries, transfer);
    if (!profile) return {};
    cmsUInt32Number size = 0;
    // The first save, with no buffer, only reports the size; the second fills the vector.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
    return bytes;
}

bool ConvertICCToSRGB(TBitmap& bitmap, const uint8_t* icc, size_t size) {
    auto converter = TColorConverter::FromICC(icc, size);
    // When there is no converter, sRGB profiles included, the bitmap is left untouched and false
    // is returned.
    if (!converter) return false;
    converter->Convert(bitmap);
    return true;
}

bool ConvertCICPToSRGB(TBitmap& bitmap, int primaries, int transfer) {
    auto converter = TColorConverter::FromCICP(primaries, transfer);
    if (!converter) return false;
    converter->Convert(bitmap);
    return true;
}

} // namespace zapic
