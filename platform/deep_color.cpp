/*
 * Turns 16-bit samples in an embedded ICC profile's colours into 8-bit sRGB bytes in blue, green,
 * red order. FromICC keys a shared cache by the model and the profile bytes, and on a miss Build
 * opens the profile. Build returns none for an unreadable profile, a colour space that is not the
 * model's, or an RGB profile describing sRGB. An RGB matrix-shaper profile gets lookup tables and
 * one matrix. Every other profile gets two LittleCMS 16-bit transforms. Convert takes the table
 * path when matrixShaper is set and the transform path otherwise.
 */
#include "platform/deep_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/lcms_shared.h"

namespace zapic {

// Grey gives 1, RGB gives 3, and any other model (CMYK) gives 4.
int ChannelCount(TColorModel model) { return model == TColorModel::Grey ? 1 : model == TColorModel::RGB ? 3 : 4; }

struct TDeepColorConverter::Impl {
    // RGB profiles of curves and colorants (most of them): each curve a table over the 16-bit
    // samples, one matrix to linear sRGB, the sRGB curve a table over 16-bit linear light. As
    // exact as LittleCMS unoptimised, and as fast as its 8-bit path.
    bool matrixShaper = false;
    // Linear light for each 16-bit code of red, green and blue; 65536 entries each, filled by
    // BuildMatrixShaper.
    std::vector<float> curves[3];
    // Row-major, from the source's linear RGB to linear sRGB: row 0 gives red, row 1 green, row 2
    // blue.
    std::array<float, 9> matrix{};
    // Indexed by linear light times 65535, giving the 8-bit sRGB level.
    std::vector<uint8_t> encode;
    // The others through LittleCMS at 16 bits.
    TTransformHandle bgr, bgra;
};

TDeepColorConverter::TDeepColorConverter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TDeepColorConverter::~TDeepColorConverter() = default;

void TDeepColorConverter::Convert(const uint16_t* in, uint8_t* out, int count, bool outAlpha) const {
    // A count of zero or less writes nothing.
    if (count <= 0) return;
    if (!impl_->matrixShaper) {
        // The bgra transform writes four bytes per pixel and passes over the fourth; bgr writes
        // three.
        cmsDoTransform(outAlpha ? impl_->bgra.get() : impl_->bgr.get(), in, out, cmsUInt32Number(count));
        return;
    }
    const float *red = impl_->curves[0].data(), *green = impl_->curves[1].data(), *blue = impl_->curves[2].data();
    const float* m = impl_->matrix.data();
    const uint8_t* encode = impl_->encode.data();
    // Clamps to 0..1 and rounds to a table index: 0.5 gives size_t(32768.0) = 32768, a negative
    // value gives 0, and anything from 1 up gives 65535.
    auto index = [](float v) { return v > 0 ? (v < 1 ? size_t(v * 65535 + 0.5f) : size_t(65535)) : size_t(0); };
    const int step = outAlpha ? 4 : 3;
    // Input steps by 3 because the table path is built only for RGB profiles.
    for (int i = 0; i < count; ++i, in += 3, out += step) {
        const float r = red[in[0]], g = green[in[1]], b = blue[in[2]];
        // Matrix row 0 yields red, which goes to byte 2; row 2 yields blue, which goes to byte 0.
        out[2] = encode[index(m[0] * r + m[1] * g + m[2] * b)];
        out[1] = encode[index(m[3] * r + m[4] * g + m[5] * b)];
        out[0] = encode[index(m[6] * r + m[7] * g + m[8] * b)];
    }
}

namespace {

// A value outside the three models falls back to RGB.
cmsColorSpaceSignature SpaceOf(TColorModel model) {
    switch (model) {
    case TColorModel::Grey: return cmsSigGrayData;
    case TColorModel::RGB: return cmsSigRgbData;
    case TColorModel::CMYK: return cmsSigCmykData;
    }
    return cmsSigRgbData;
}

cmsUInt32Number InputType(TColorModel model) {
    switch (model) {
    case TColorModel::Grey: return TYPE_GRAY_16;
    case TColorModel::RGB: return TYPE_RGB_16;
    case TColorModel::CMYK: return TYPE_CMYK_16;
    }
    return TYPE_RGB_16;
}

// The colorants of a matrix-shaper profile as the columns of its RGB to (D50) XYZ matrix.
bool Colorants(cmsHPROFILE profile, std::array<double, 9>& m) {
    // Each colorant's XYZ becomes one column of m, so m maps RGB to XYZ.
    const cmsTagSignature tags[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
        if (!xyz) return false;
        // Row-major: X goes to row 0, Y to row 1 and Z to row 2, each in column c.
        m[size_t(c)] = xyz->X, m[size_t(3 + c)] = xyz->Y, m[size_t(6 + c)] = xyz->Z;
    }
    return true;
}

bool BuildMatrixShaper(cmsHPROFILE source, TDeepColorConverter::Impl& impl) {
    TProfileHandle srgb = SRGBProfileHandle();
    std::array<double, 9> from{}, to{};
    if (!Colorants(source, from) || !Colorants(srgb.get(), to)) return false;
    // The sRGB colorant matrix, named entry by entry for the inverse below.
    const double a = to[0], b = to[1], c = to[2], d = to[3], e = to[4], f = to[5], g = to[6], h = to[7], k = to[8];
    // Determinant by cofactor expansion along the first row. A near-zero value returns false, and
    // Build then uses LittleCMS, since matrixShaper stays unset.
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    if (std::fabs(det) < 1e-12) return false;
    // Adjugate divided by the determinant: the inverse of sRGB's RGB to XYZ matrix.
    const double inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                           (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                           (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    // matrix = inv(to) × from: source RGB to XYZ, then XYZ to sRGB's linear RGB.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += inv[3 * i + k] * from[size_t(3 * k + j)];
            impl.matrix[size_t(3 * i + j)] = float(sum);
        }
    const cmsTagSignature trcs[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, trcs[c]));
        if (!curve) return false;
        impl.curves[c].resize(65536);
        // Each of the 65536 codes v is evaluated at v/65535; for example, code 65535 evaluates the
        // curve at 1.0.
        for (size_t v = 0; v < 65536; ++v) impl.curves[c][v] = cmsEvalToneCurveFloat(curve, float(v) / 65535);
    }
    // sRGB's red curve encodes all three channels.
    auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag));
    if (!srgbCurve) return false;
    // The reversed curve maps linear light back to encoded values; it is freed once tabulated,
    // because only the table is used afterwards.
    cmsToneCurve* encode = cmsReverseToneCurve(srgbCurve);
    if (!encode) return false;
    impl.encode.resize(65536);
    for (size_t v = 0; v < 65536; ++v)
        impl.encode[v] = uint8_t(std::lround(std::clamp(cmsEvalToneCurveFloat(encode, float(v) / 65535), 0.0f, 1.0f) * 255));
    cmsFreeToneCurve(encode);
    // Set only after every table is complete, so an early false leaves Convert on the LittleCMS
    // path.
    impl.matrixShaper = true;
    return true;
}

std::shared_ptr<const TDeepColorConverter> Build(cmsHPROFILE source, TColorModel model) {
    // A null source (a profile that could not be opened) or a mismatched colour space gives no
    // converter.
    if (!source || cmsGetColorSpace(source) != SpaceOf(model)) return nullptr;
    if (model == TColorModel::RGB && DescribesSRGB(source)) return nullptr;
    auto impl = std::make_unique<TDeepColorConverter::Impl>();
    // Only RGB matrix-shaper profiles take the table path; grey, CMYK, and failed builds go on to
    // LittleCMS.
    if (model == TColorModel::RGB && cmsIsMatrixShaper(source) && BuildMatrixShaper(source, *impl))
        return std::make_shared<const TDeepColorConverter>(std::move(impl));
    TProfileHandle srgb = SRGBProfileHandle();
    // No cache of the last pixel: converters are shared between threads. The fourth output byte
    // of BGRA is an extra channel that the transform passes over. The finer table keeps colours
    // that are clipped at the gamut's edge within a level.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_HIGHRESPRECALC;
    impl->bgr.reset(cmsCreateTransformTHR(ColorContext(), source, InputType(model), srgb.get(), TYPE_BGR_8,
                                          INTENT_PERCEPTUAL, flags));
    impl->bgra.reset(cmsCreateTransformTHR(ColorContext(), source, InputType(model), srgb.get(), TYPE_BGRA_8,
                                           INTENT_PERCEPTUAL, flags));
    // If either transform fails there is no converter, so Convert never meets a null handle.
    if (!impl->bgr || !impl->bgra) return nullptr;
    return std::make_shared<const TDeepColorConverter>(std::move(impl));
}

TConverterCache<TDeepColorConverter, 4>& Converters() {
    // Created on the first call; language rules make that creation thread-safe. It is never
    // deleted.
    static auto* cache = new TConverterCache<TDeepColorConverter, 4>;
    return *cache;
}

} // namespace

std::shared_ptr<const TDeepColorConverter> TDeepColorConverter::FromICC(const uint8_t* icc, size_t size,
                                                                        TColorModel model) {
    // A block shorter than 132 bytes is refused without being opened.
    if (!icc || size < 132) return nullptr;
    // The model's digit leads the key, so the same profile bytes read as RGB ('1') and as CMYK
    // ('2') are cached apart.
    std::string key(1, char('0' + int(model)));
    key.append(reinterpret_cast<const char*>(icc), size);
    return Converters().Get(key, [&] {
        TProfileHandle profile(cmsOpenProfileFromMemTHR(ColorContext(), icc, cmsUInt32Number(size)));
        return Build(profile.get(), model);
    });
}

} // namespace zapic
