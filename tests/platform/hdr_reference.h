#pragma once
// The tone-mapping operator written out again for the tests, straight from the published
// formulas (SMPTE ST 2084, BT.2100, BT.2390 section 5.4, the sRGB curve) and constants, so that
// pixels can be checked against values computed without the code under test.
#include <algorithm>
#include <array>
#include <cmath>

namespace zapic::testing_util::hdr {

inline double PQEOTF(double e) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(e, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

inline double PQInverse(double nits) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double y = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

inline double HLGInverseOETF(double e) {
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

// BT.2390 EETF, source black and target black at 0: nits in, nits out.
inline double EETF(double nits, double sourcePeak, double targetPeak) {
    if (sourcePeak <= targetPeak) return std::min(nits, targetPeak);
    const double lw = PQInverse(sourcePeak);
    const double e1 = PQInverse(nits) / lw;
    const double maxLum = PQInverse(targetPeak) / lw;
    const double ks = 1.5 * maxLum - 0.5;
    double e2 = e1;
    if (e1 >= 1) return targetPeak;
    if (e1 >= ks) {
        const double t = (e1 - ks) / (1 - ks);
        e2 = (2 * t * t * t - 3 * t * t + 1) * ks + (t * t * t - 2 * t * t + t) * (1 - ks) + (-2 * t * t * t + 3 * t * t) * maxLum;
    }
    return PQEOTF(e2 * lw);
}

inline int SRGBByte(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    const double e = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(e * 255));
}

// BT.2087's BT.2020 to BT.709 matrix for linear light.
constexpr std::array<double, 9> BT2020To709{1.6605, -0.5876, -0.0728, -0.1246, 1.1329, -0.0083, -0.0182, -0.1006, 1.1187};
// The identity, for pictures in BT.709 primaries already.
constexpr std::array<double, 9> Same{1, 0, 0, 0, 1, 0, 0, 0, 1};

struct RGB {
    int r, g, b;
};

// Linear display light relative to SDR white (203 cd/m²) through the operator to sRGB bytes.
inline RGB ToneMapped(std::array<double, 3> light, double sourcePeakNits, const std::array<double, 9>& toSRGB) {
    const double white = 203;
    const double m = std::max({light[0], light[1], light[2]});
    if (m > 0) {
        const double scale = EETF(m * white, sourcePeakNits, white) / white / m;
        for (double& l : light) l *= scale;
    }
    const auto& k = toSRGB;
    return {SRGBByte(k[0] * light[0] + k[1] * light[1] + k[2] * light[2]),
            SRGBByte(k[3] * light[0] + k[4] * light[1] + k[5] * light[2]),
            SRGBByte(k[6] * light[0] + k[7] * light[1] + k[8] * light[2])};
}

inline RGB FromPQ(std::array<double, 3> signal, double peakNits, const std::array<double, 9>& toSRGB = BT2020To709) {
    return ToneMapped({PQEOTF(signal[0]) / 203, PQEOTF(signal[1]) / 203, PQEOTF(signal[2]) / 203}, peakNits, toSRGB);
}

// HLG on a 1000 cd/m² display: BT.2100's OOTF with gamma 1.2 on BT.2020 luminance.
inline RGB FromHLG(std::array<double, 3> signal, const std::array<double, 9>& toSRGB = BT2020To709) {
    const double e[3] = {HLGInverseOETF(signal[0]), HLGInverseOETF(signal[1]), HLGInverseOETF(signal[2])};
    const double ys = 0.2627 * e[0] + 0.6780 * e[1] + 0.0593 * e[2];
    const double gain = 1000 * std::pow(ys, 0.2) / 203;
    return ToneMapped({gain * e[0], gain * e[1], gain * e[2]}, 1000, toSRGB);
}

} // namespace zapic::testing_util::hdr
