/*
 * Converts HDR pixels (PQ, HLG or linear light) to 8-bit sRGB bytes by tone-mapping the brightest
 * channel and scaling all three channels by the same ratio. The free functions are the exact
 * transfer curves and colour matrices. TToneCurve holds the EETF for one source peak and one
 * target peak. THDRToSDR's constructor runs those exact functions once to fill 4097-entry float
 * tables. Rows then reads only those tables and a float copy of the matrix for each pixel, while
 * ConvertExact recomputes everything in double precision for comparison.
 */
#include "platform/hdr_tone_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zapic {

namespace {

// SMPTE ST 2084 constants, written as the fractions of 4096 that the standard defines.
constexpr double PQ_M1 = 2610.0 / 16384, PQ_M2 = 2523.0 / 4096 * 128;
constexpr double PQ_C1 = 3424.0 / 4096, PQ_C2 = 2413.0 / 4096 * 32, PQ_C3 = 2392.0 / 4096 * 32;
constexpr double HLG_A = 0.17883277, HLG_B = 1 - 4 * HLG_A;
// Not constexpr because std::log is not usable in constant expressions here; it is set during
// static initialisation of this translation unit.
const double HLG_C = 0.5 - HLG_A * std::log(4 * HLG_A);
// BT.2100's OOTF for a display of DefaultHDRPeakNits: system gamma 1.2.
constexpr double HLGGamma = 1.2;

// Every table has TableSteps + 1 entries so that both ends, 0 and 1, are sampled exactly.
constexpr int TableSteps = 4096;

using Matrix = std::array<double, 9>;

// Row-major 3 x 3 product a·b. r starts zeroed because each entry is accumulated with +=.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[size_t(3 * i + j)] += a[size_t(3 * i + k)] * b[size_t(3 * k + j)];
    return r;
}

// Adjugate divided by the determinant, written out for the 3 x 3 case.
Matrix Inverse(const Matrix& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

std::array<double, 3> Apply(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// XYZ of a chromaticity scaled so that Y = 1.
std::array<double, 3> WhiteXYZ(double x, double y) { return {x / y, 1.0, (1 - x - y) / y}; }

// Linear RGB to CIE XYZ for the primaries, white at Y = 1.
Matrix RGBToXYZ(const TChromaticities& c) {
    // The columns are each primary's XYZ at Y = 1. Solving p·s = white gives per-primary scales s,
    // so RGB (1, 1, 1) maps exactly to the white point.
    const Matrix p{c.rx / c.ry, c.gx / c.gy, c.bx / c.by, 1, 1, 1,
                   (1 - c.rx - c.ry) / c.ry, (1 - c.gx - c.gy) / c.gy, (1 - c.bx - c.by) / c.by};
    const std::array<double, 3> s = Apply(Inverse(p), WhiteXYZ(c.wx, c.wy));
    return {p[0] * s[0], p[1] * s[1], p[2] * s[2], p[3] * s[0], p[4] * s[1], p[5] * s[2],
            p[6] * s[0], p[7] * s[1], p[8] * s[2]};
}

// Bradford chromatic adaptation from one white to another.
Matrix Adaptation(double fromX, double fromY, double toX, double toY) {
    // This is the Bradford cone-response matrix. The result converts XYZ to cone space, scales
    // each cone by the ratio of the two whites, and converts back. When the two whites are equal
    // it is the identity.
    const Matrix bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    const std::array<double, 3> from = Apply(bradford, WhiteXYZ(fromX, fromY));
    const std::array<double, 3> to = Apply(bradford, WhiteXYZ(toX, toY));
    const Matrix scale{to[0] / from[0], 0, 0, 0, to[1] / from[1], 0, 0, 0, to[2] / from[2]};
    return Multiply(Inverse(bradford), Multiply(scale, bradford));
}

// Input is clamped first, so out-of-gamut negatives become 0 and overbright values become 1 (byte
// 255).
double EncodeSRGB(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

} // namespace

double PQToNits(double signal) {
    // A signal of 0 gives p = 0, and max(p − C1, 0) then pins the result at 0 cd/m².
    signal = std::clamp(signal, 0.0, 1.0);
    const double p = std::pow(signal, 1 / PQ_M2);
    return 10000 * std::pow(std::max(p - PQ_C1, 0.0) / (PQ_C2 - PQ_C3 * p), 1 / PQ_M1);
}

double NitsToPQ(double nits) {
    // Inputs of 0 or less clamp to 0, which still encodes to C1^M2. That is a tiny positive value,
    // not exactly 0.
    const double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), PQ_M1);
    return std::pow((PQ_C1 + PQ_C2 * y) / (1 + PQ_C3 * y), PQ_M2);
}

double HLGToScene(double signal) {
    signal = std::clamp(signal, 0.0, 1.0);
    // The square-law part covers signals up to 0.5, which maps to 1/12. The log part above it
    // reaches about 1.0 at signal 1.
    return signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - HLG_C) / HLG_A) + HLG_B) / 12;
}

TToneCurve::TToneCurve(double sourcePeakNits, double targetPeakNits)
    : targetNits_(targetPeakNits), identity_(sourcePeakNits <= targetPeakNits) {
    // Normalising by the larger peak keeps e1 within 0..1. In the identity case sourcePQ equals
    // the target's PQ value, so maxLum is 1 and the knee is 1.
    sourcePQ_ = NitsToPQ(std::max(sourcePeakNits, targetPeakNits));
    maxLum_ = NitsToPQ(targetPeakNits) / sourcePQ_;
    // BT.2390 knee. Example for 1000 → 203 cd/m²: sourcePQ is about 0.75 and the target is about
    // 0.58, so maxLum is about 0.77 and the knee is about 0.66 of the source's PQ range.
    knee_ = 1.5 * maxLum_ - 0.5;
    kneeNits_ = identity_ ? targetPeakNits : PQToNits(std::max(knee_, 0.0) * sourcePQ_);
}

double TToneCurve::Map(double nits) const {
    if (nits <= 0) return 0;
    if (identity_) return std::min(nits, targetNits_);
    const double e1 = NitsToPQ(nits) / sourcePQ_;
    if (e1 >= 1) return targetNits_;
    double e2 = e1;
    // Below the knee e2 = e1, so the PQ round trip returns the input light. Above it, a cubic
    // Hermite spline runs from (knee, knee) with slope 1 to (1, maxLum) with slope 0, so the curve
    // is continuous and smooth at the knee.
    if (e1 >= knee_) {
        const double t = (e1 - knee_) / (1 - knee_), t2 = t * t, t3 = t2 * t;
        e2 = (2 * t3 - 3 * t2 + 1) * knee_ + (t3 - 2 * t2 + t) * (1 - knee_) + (-2 * t3 + 3 * t2) * maxLum_;
    }
    // The final min guards against PQ round-off pushing the output past the target.
    return std::min(PQToNits(e2 * sourcePQ_), targetNits_);
}

TChromaticities ChromaticitiesForCICP(int primaries) {
    // Values are H.273 colour-primary code points. Codes 6 and 7 share one set of primaries. Codes
    // 11 and 12 differ only in the white point.
    switch (primaries) {
    case 5: return {0.640, 0.330, 0.290, 0.600, 0.150, 0.060, 0.3127, 0.3290};
    case 6:
    case 7: return {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, 0.3127, 0.3290};
    case 9: return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
    case 11: return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
    case 12: return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};
    default: return BT709Chromaticities;
    }
}

std::array<double, 9> MatrixToSRGB(const TChromaticities& source) {
    const TChromaticities& srgb = BT709Chromaticities;
    // The source white is adapted to D65 in XYZ before sRGB's inverse matrix applies, so a non-D65
    // white such as code 11's comes out as sRGB white.
    const Matrix toXYZ = Multiply(Adaptation(source.wx, source.wy, srgb.wx, srgb.wy), RGBToXYZ(source));
    return Multiply(Inverse(RGBToXYZ(srgb)), toXYZ);
}

bool IsHDRTransfer(int transferCharacteristics) { return transferCharacteristics == 16 || transferCharacteristics == 18; }

namespace {

double PeakFor(const THDRSource& s) {
    // For linear light, peakNits is in units of SDR white. It is raised to at least 1, so the peak
    // is never below SDR white.
    if (s.transfer == THDRTransfer::Linear) return std::max(s.peakNits, 1.0) * SDRWhiteNits;
    if (s.transfer == THDRTransfer::HLG) return DefaultHDRPeakNits;
    // A PQ peak outside 1..10000 cd/m² is clamped. A missing one (0 or less) becomes 1000 cd/m².
    return s.peakNits > 0 ? std::clamp(s.peakNits, 1.0, 10000.0) : DefaultHDRPeakNits;
}

} // namespace

THDRToSDR::THDRToSDR(const THDRSource& source)
    : source_(source), peakNits_(PeakFor(source)), curve_(peakNits_, SDRWhiteNits), matrix_(MatrixToSRGB(source.primaries)) {
    for (size_t i = 0; i < 9; ++i) matrixF_[i] = float(matrix_[i]);
    kneeRelative_ = float(curve_.KneeNits() / SDRWhiteNits);
    peakRelative_ = float(peakNits_ / SDRWhiteNits);
    if (source.transfer != THDRTransfer::Linear) {
        // Linear light is used directly, so it needs no signal table.
        signalTable_.resize(TableSteps + 1);
        for (size_t i = 0; i < signalTable_.size(); ++i) {
            const double s = double(i) / TableSteps;
            signalTable_[i] = float(source.transfer == THDRTransfer::PQ ? PQToNits(s) / SDRWhiteNits : HLGToScene(s));
        }
    }
    if (source.transfer == THDRTransfer::PQ) {
        // PQ is monotonic: the brightest channel's signal says the ratio.
        pqRatio_.resize(TableSteps + 1);
        for (int i = 0; i <= TableSteps; ++i) {
            const double nits = PQToNits(double(i) / TableSteps);
            // Indexed by the PQ signal of max(R, G, B). At signal 0 the light is 0, and the ratio
            // there is set to 1 instead of dividing by zero.
            pqRatio_[size_t(i)] = nits > 0 ? float(curve_.Map(nits) / nits) : 1.0f;
        }
    }
    if (source.transfer == THDRTransfer::HLG) {
        hlgGain_.resize(TableSteps + 1);
        for (int i = 0; i <= TableSteps; ++i) {
            const double t = double(i) / TableSteps; // the square root of scene luminance
            // The OOTF gain 1000/203 · Ys^0.2, indexed by t = √Ys. Rows computes √Ys per pixel,
            // and this spreads the entries toward dark luminances.
            hlgGain_[size_t(i)] = float(DefaultHDRPeakNits / SDRWhiteNits * std::pow(t * t, HLGGamma - 1));
        }
    }
    ratioTable_.resize(TableSteps + 1);
    for (int i = 0; i <= TableSteps; ++i) {
        // The table runs from the knee (i = 0) to the peak (i = TableSteps), both relative to SDR
        // white. Light below the knee needs no entry, because there the ratio is 1.
        const double m = kneeRelative_ + (double(peakRelative_) - kneeRelative_) * i / TableSteps;
        ratioTable_[size_t(i)] = m > 0 ? float(curve_.Map(m * SDRWhiteNits) / SDRWhiteNits / m) : 1.0f;
    }
    encodeTable_.resize(TableSteps + 1);
    for (int i = 0; i <= TableSteps; ++i) {
        const double root = double(i) / TableSteps;
        // Entry i holds sRGB(i²/4096²)·255. Reading it with √light puts more entries near black,
        // where the sRGB curve rises fastest.
        encodeTable_[size_t(i)] = uint8_t(std::lround(EncodeSRGB(root * root) * 255));
    }
}

void THDRToSDR::ToDisplayLight(const double signal[3], double light[3]) const {
    switch (source_.transfer) {
    case THDRTransfer::PQ:
        for (int c = 0; c < 3; ++c) light[c] = PQToNits(signal[c]) / SDRWhiteNits;
        break;
    case THDRTransfer::HLG: {
        double scene[3];
        for (int c = 0; c < 3; ++c) scene[c] = HLGToScene(signal[c]);
        const Matrix toXYZ = RGBToXYZ(source_.primaries);
        const double ys = toXYZ[3] * scene[0] + toXYZ[4] * scene[1] + toXYZ[5] * scene[2];
        // Gain comes from scene luminance Ys, taken from the Y row of the source-primaries matrix.
        // Negative Ys is treated as 0 before the power.
        const double gain = DefaultHDRPeakNits / SDRWhiteNits * std::pow(std::max(ys, 0.0), HLGGamma - 1);
        for (int c = 0; c < 3; ++c) light[c] = gain * scene[c];
        break;
    }
    case THDRTransfer::Linear:
        for (int c = 0; c < 3; ++c)
            light[c] = std::isnan(signal[c]) ? 0 : std::isinf(signal[c]) && signal[c] > 0 ? peakNits_ / SDRWhiteNits : signal[c];
        break;
    }
}

void THDRToSDR::ConvertExact(const double signal[3], double srgb[3]) const {
    double light[3];
    ToDisplayLight(signal, light);
    const double m = std::max({light[0], light[1], light[2]});
    if (m > 0) {
        // One ratio for all three channels keeps their proportions, and so the hue. When m ≤ 0 the
        // light is left unscaled.
        const double scale = curve_.Map(m * SDRWhiteNits) / SDRWhiteNits / m;
        for (double& l : light) l *= scale;
    }
    const std::array<double, 3> out = Apply(matrix_, {light[0], light[1], light[2]});
    for (int c = 0; c < 3; ++c) srgb[c] = EncodeSRGB(out[size_t(c)]);
}

namespace {

// x within 0..1 (not a number: 0), without a branch: the row loops are bound by mispredicted
// jumps otherwise, as colours near the gamut's edge fall on either side.
inline float Unit(float x) {
#if defined(__SSE2__)
    // SSE maxss returns its second operand (0) when either operand is NaN, so NaN becomes 0
    // without a branch.
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()), _mm_set_ss(1.0f)));
#else
    return x > 0 ? (x < 1 ? x : 1) : 0;
#endif
}

// A table of TableSteps + 1 values over 0..1, read between its entries; outside 0..1 its ends.
inline float Interpolate(const float* table, float x) {
    const float t = Unit(x) * float(TableSteps);
    // k is capped so that x = 1 (t = 4096) reads table[4095] + (table[4096] − table[4095])·1,
    // which is table[4096], without reading past the end. For example, x = 0.5 gives t = 2048 and
    // k = 2048.
    const int k = std::min(int(t), TableSteps - 1);
    return table[k] + (table[k + 1] - table[k]) * (t - float(k));
}

// The entry of a table of TableSteps + 1 values over 0..1 nearest to x, clamped.
inline int Nearest(float x) { return int(Unit(x) * float(TableSteps) + 0.5f); }

} // namespace

// Specialising on the transfer removes the transfer switch from the per-pixel loop. The `if`s on
// Transfer are compile-time constants.
template <THDRTransfer Transfer>
void THDRToSDR::Rows(float* rgb, int inStep, int count, uint8_t* out, int outStep) const {
    const float* signal = signalTable_.data();
    const float* pqRatio = pqRatio_.data();
    const float* gainTable = hlgGain_.data();
    const float* ratios = ratioTable_.data();
    const uint8_t* encode = encodeTable_.data();
    float lum[3] = {0, 0, 0};
    if (Transfer == THDRTransfer::HLG) {
        const Matrix toXYZ = RGBToXYZ(source_.primaries);
        for (int c = 0; c < 3; ++c) lum[c] = float(toXYZ[size_t(3 + c)]);
    }
    const float knee = kneeRelative_, peak = peakRelative_;
    // The floor avoids dividing by zero when peak equals knee. For example, linear light with
    // peakNits 1 gives an identity curve whose knee and peak are both 1.
    const float span = std::max(peak - knee, 1e-6f);
    // In locals: the output bytes may alias anything, which would reload every member per pixel.
    const float m0 = matrixF_[0], m1 = matrixF_[1], m2 = matrixF_[2], m3 = matrixF_[3], m4 = matrixF_[4],
                m5 = matrixF_[5], m6 = matrixF_[6], m7 = matrixF_[7], m8 = matrixF_[8];
    for (int i = 0; i < count; ++i, rgb += inStep, out += outStep) {
        float r = rgb[0], g = rgb[1], b = rgb[2];
        if (Transfer == THDRTransfer::PQ) {
            // The PQ path needs no knee test, because pqRatio already holds 1 below the knee.
            const float scale = Interpolate(pqRatio, std::max({r, g, b}));
            r = signal[Nearest(r)] * scale, g = signal[Nearest(g)] * scale, b = signal[Nearest(b)] * scale;
        } else {
            if (Transfer == THDRTransfer::Linear) {
                // Not a number is no light; infinity is the peak.
                auto finite = [peak](float v) { return v == v ? (v <= std::numeric_limits<float>::max() ? v : peak) : 0.0f; };
                r = finite(r), g = finite(g), b = finite(b);
            } else {
                r = signal[Nearest(r)], g = signal[Nearest(g)], b = signal[Nearest(b)];
                const float gain = Interpolate(gainTable, std::sqrt(std::max(lum[0] * r + lum[1] * g + lum[2] * b, 0.0f)));
                r *= gain, g *= gain, b *= gain;
            }
            const float m = std::max({r, g, b});
            if (m > knee) {
                // At or above the peak, scaling by 1/m brings the brightest channel exactly to 1,
                // which is SDR white. Between the knee and the peak, (m − knee)/span gives a
                // position of 0..1 in ratioTable.
                const float scale = m >= peak ? 1 / m : Interpolate(ratios, (m - knee) / span);
                r *= scale, g *= scale, b *= scale;
            }
        }
        // Encoded through the square root of the light, which spreads the table's steps where the
        // sRGB curve is steep.
        auto encoded = [encode](float light) { return encode[Nearest(std::sqrt(Unit(light)))]; };
        // Matrix row 0 gives red and row 2 gives blue. The bytes are stored blue, green, red.
        const uint8_t blue = encoded(m6 * r + m7 * g + m8 * b), green = encoded(m3 * r + m4 * g + m5 * b),
                      red = encoded(m0 * r + m1 * g + m2 * b);
        out[0] = blue, out[1] = green, out[2] = red;
    }
}

void THDRToSDR::ConvertRow(float* rgb, int inStep, int count, uint8_t* out, int outStep) const {
    // The switch covers every THDRTransfer value, and each case calls the matching Rows
    // specialisation.
    switch (source_.transfer) {
    case THDRTransfer::PQ: Rows<THDRTransfer::PQ>(rgb, inStep, count, out, outStep); break;
    case THDRTransfer::HLG: Rows<THDRTransfer::HLG>(rgb, inStep, count, out, outStep); break;
    case THDRTransfer::Linear: Rows<THDRTransfer::Linear>(rgb, inStep, count, out, outStep); break;
    }
}

} // namespace zapic
