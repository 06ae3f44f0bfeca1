#pragma once
// Helpers shared by the picture format tests: temporary files, a Display P3 profile made with
// LittleCMS itself, and the sRGB value a P3 colour must become, worked out independently.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <lcms2.h>
#include <unistd.h>

#include "platform/bitmap.h"

namespace zapic::testing_util {

// A folder of this process's own: CTest runs the tests of one binary as processes side by side,
// and fixtures written under one name would otherwise be read back half written by another.
inline std::string TempPath(const std::string& name) {
    auto dir = std::filesystem::path(testing::TempDir()) / ("zapic_picture_formats-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Display P3: the P3 primaries, white D65, the sRGB tone curve.
inline std::vector<uint8_t> DisplayP3Profile() {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return SaveProfile(profile);
}

inline std::vector<uint8_t> SRGBProfile() { return SaveProfile(cmsCreate_sRGBProfile()); }

struct RGB8 {
    int r, g, b;
};

// The P3 colour in sRGB by the published P3-D65 to sRGB matrix, clipped.
inline RGB8 P3ToSRGB(RGB8 p3) {
    auto decode = [](int v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto encode = [](double c) {
        c = std::clamp(c, 0.0, 1.0);
        c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
        return int(std::lround(c * 255));
    };
    double r = decode(p3.r), g = decode(p3.g), b = decode(p3.b);
    return {encode(1.2249401 * r - 0.2249404 * g), encode(-0.0420569 * r + 1.0420571 * g),
            encode(-0.0196376 * r - 0.0786361 * g + 1.0982735 * b)};
}

// A colour of P3 that lies inside sRGB, so that the conversion shows without clipping.
constexpr RGB8 P3Red{180, 60, 60};

inline RGB8 PixelAt(const TBitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + x * (b.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
    return {p[2], p[1], p[0]};
}

inline void ExpectNear(RGB8 actual, RGB8 expected, int tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

inline TBitmap Solid(int width, int height, RGB8 c, TPixelFormat format = TPixelFormat::pf24bit) {
    TBitmap b(width, height, format);
    const int bytes = format == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.ScanLine(y) + x * bytes;
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
            if (bytes == 4) p[3] = 255;
        }
    return b;
}

} // namespace zapic::testing_util
