/*
 * Keeps one LittleCMS context for the program and tests whether a profile matches the built-in
 * sRGB profile. DescribesSRGB opens a fresh sRGB profile on each call, and its handle closes that
 * profile on return.
 */
#include "platform/lcms_shared.h"

#include <cmath>

namespace zapic {

namespace {
// Installed as the context's log handler, so LittleCMS messages are dropped rather than printed.
void SilentErrors(cmsContext, cmsUInt32Number, const char*) {}
} // namespace

cmsContext ColorContext() {
    static cmsContext context = [] {
        cmsContext c = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(c, SilentErrors);
        return c;
    }();
    return context;
}

TProfileHandle SRGBProfileHandle() { return TProfileHandle(cmsCreate_sRGBProfileTHR(ColorContext())); }

bool DescribesSRGB(cmsHPROFILE profile) {
    // Only RGB matrix-shaper profiles are compared, because those are the profiles that carry the
    // colorant and tone curve tags read below.
    if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile)) return false;
    TProfileHandle srgb = SRGBProfileHandle();
    const cmsTagSignature colorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (cmsTagSignature tag : colorants) {
        auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
        auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), tag));
        if (!a || !b) return false;
        if (std::fabs(a->X - b->X) > 0.002 || std::fabs(a->Y - b->Y) > 0.002 || std::fabs(a->Z - b->Z) > 0.002)
            return false;
    }
    const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (cmsTagSignature tag : curves) {
        auto* a = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
        auto* b = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), tag));
        if (!a || !b) return false;
        // Each curve is sampled at 33 points: 0, 1/32, up to 1. A single sample that differs by
        // more than 0.002 rejects the profile.
        for (int i = 0; i <= 32; ++i) {
            float v = float(i) / 32;
            if (std::fabs(cmsEvalToneCurveFloat(a, v) - cmsEvalToneCurveFloat(b, v)) > 0.002f) return false;
        }
    }
    return true;
}

} // namespace zapic
