#include "platform/deep_color.h"

#include <string>

#include "platform/lcms_shared.h"

namespace zapic {

int ChannelCount(TColorModel model) { return model == TColorModel::Grey ? 1 : model == TColorModel::RGB ? 3 : 4; }

struct TDeepColorConverter::Impl {
    TTransformHandle bgr, bgra;
};

TDeepColorConverter::TDeepColorConverter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TDeepColorConverter::~TDeepColorConverter() = default;

void TDeepColorConverter::Convert(const uint16_t* in, uint8_t* out, int count, bool outAlpha) const {
    if (count > 0) cmsDoTransform(outAlpha ? impl_->bgra.get() : impl_->bgr.get(), in, out, cmsUInt32Number(count));
}

namespace {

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

std::shared_ptr<const TDeepColorConverter> Build(cmsHPROFILE source, TColorModel model) {
    if (!source || cmsGetColorSpace(source) != SpaceOf(model)) return nullptr;
    if (model == TColorModel::RGB && DescribesSRGB(source)) return nullptr;
    TProfileHandle srgb = SRGBProfileHandle();
    auto impl = std::make_unique<TDeepColorConverter::Impl>();
    // No cache of the last pixel: converters are shared between threads. The fourth output byte
    // of BGRA is an extra channel that the transform passes over.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    impl->bgr.reset(cmsCreateTransformTHR(ColorContext(), source, InputType(model), srgb.get(), TYPE_BGR_8,
                                          INTENT_PERCEPTUAL, flags));
    impl->bgra.reset(cmsCreateTransformTHR(ColorContext(), source, InputType(model), srgb.get(), TYPE_BGRA_8,
                                           INTENT_PERCEPTUAL, flags));
    if (!impl->bgr || !impl->bgra) return nullptr;
    return std::make_shared<const TDeepColorConverter>(std::move(impl));
}

TConverterCache<TDeepColorConverter, 4>& Converters() {
    static auto* cache = new TConverterCache<TDeepColorConverter, 4>;
    return *cache;
}

} // namespace

std::shared_ptr<const TDeepColorConverter> TDeepColorConverter::FromICC(const uint8_t* icc, size_t size,
                                                                        TColorModel model) {
    if (!icc || size < 132) return nullptr;
    std::string key(1, char('0' + int(model)));
    key.append(reinterpret_cast<const char*>(icc), size);
    return Converters().Get(key, [&] {
        TProfileHandle profile(cmsOpenProfileFromMemTHR(ColorContext(), icc, cmsUInt32Number(size)));
        return Build(profile.get(), model);
    });
}

} // namespace zapic
