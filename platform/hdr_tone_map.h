#pragma once
// High-dynamic-range pictures on a standard-dynamic-range display, tone-mapped rather than
// clipped.
//
// The operator: light is taken to display luminance in cd/m² (PQ, SMPTE ST 2084, is that
// already; HLG, BT.2100, goes through its inverse OETF and the OOTF of a 1000 cd/m² display,
// gamma 1.2; linear light, as OpenEXR stores it, counts 1.0 as SDR white). Then the EETF of
// ITU-R BT.2390 (section 5.4: a Hermite spline in the PQ domain above a knee, black at 0) maps
// the picture's peak to SDR white. It is applied to max(R, G, B) and every channel is scaled
// by the same ratio, so hues stay as they are. SDR white is HDR reference white, 203 cd/m²
// (BT.2408), so the mid tones of an HDR picture keep their light and only what lies above the
// knee (about 100 cd/m² for a 1000 cd/m² peak) is compressed. The peak is the content light
// level (MaxCLL) where the file gives it, else the mastering display's peak, else 1000 cd/m²;
// for linear light it is the picture's own brightest pixel. Last, the primaries are converted
// to sRGB's (a Bradford-adapted matrix), negative light is clipped, and the sRGB curve and the
// rounding to 8 bits are the last step.
//
// THDRToSDR does this with tables, a few multiplications a pixel; the functions beside it are
// the exact formulas the tables are made from.
#include <array>
#include <cstdint>
#include <vector>

namespace zapic {

// Luminance of SDR white on the display, cd/m².
constexpr double SDRWhiteNits = 203;
// The peak assumed for PQ pictures that state none, and the nominal peak of HLG.
constexpr double DefaultHDRPeakNits = 1000;

// SMPTE ST 2084: signal 0..1 to cd/m² (0..10000), and back.
double PQToNits(double signal);
double NitsToPQ(double nits);
// BT.2100 HLG inverse OETF: signal 0..1 to scene light 0..1.
double HLGToScene(double signal);

// The BT.2390 EETF from a source of `sourcePeakNits` to a display of `targetPeakNits`, both
// with black at 0: cd/m² in, cd/m² out. With a source no brighter than the display it is the
// identity up to the display's peak.
class TToneCurve {
public:
    TToneCurve(double sourcePeakNits, double targetPeakNits);
    double Map(double nits) const;
    // Below this (cd/m²) light is left as it is.
    double KneeNits() const { return kneeNits_; }

private:
    double sourcePQ_, maxLum_, knee_, kneeNits_, targetNits_;
    bool identity_;
};

// CIE xy of the red, green and blue primaries and of the white point.
struct TChromaticities {
    double rx, ry, gx, gy, bx, by, wx, wy;
};
// Of ITU-T H.273 colour primaries: 1 (BT.709, sRGB), 9 (BT.2020), 12 (Display P3), 11 (DCI-P3)
// and the other codes CICPConvertible takes; BT.709's for the rest.
TChromaticities ChromaticitiesForCICP(int primaries);
constexpr TChromaticities BT709Chromaticities{0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290};

// Row-major 3 x 3: linear RGB of these primaries to linear sRGB, white adapted by Bradford.
std::array<double, 9> MatrixToSRGB(const TChromaticities& source);

enum class THDRTransfer { PQ, HLG, Linear };

struct THDRSource {
    THDRTransfer transfer = THDRTransfer::PQ;
    TChromaticities primaries = BT709Chromaticities;
    // The content's peak in cd/m²: MaxCLL, else the mastering display's; 0 when unknown. For
    // linear light, the brightest max(R, G, B) in units of SDR white.
    double peakNits = 0;
};

// Whether H.273 transfer characteristics are high dynamic range (16 PQ, 18 HLG).
bool IsHDRTransfer(int transferCharacteristics);

class THDRToSDR {
public:
    explicit THDRToSDR(const THDRSource& source);

    // `count` pixels of red, green and blue floats `inStep` apart (PQ and HLG signals of 0..1,
    // linear light with 1 for SDR white) to blue, green and red bytes `outStep` apart. The
    // input is used as scratch.
    void ConvertRow(float* rgb, int inStep, int count, uint8_t* out, int outStep) const;

    // The same for one pixel, exactly by the formulas: what the tables approximate (tests).
    void ConvertExact(const double signal[3], double srgb[3]) const;

    double PeakNits() const { return peakNits_; }

private:
    // Display light relative to SDR white, in the source primaries.
    void ToDisplayLight(const double signal[3], double light[3]) const;
    template <THDRTransfer Transfer>
    void Rows(float* rgb, int inStep, int count, uint8_t* out, int outStep) const;

    THDRSource source_;
    double peakNits_;
    TToneCurve curve_;
    std::array<double, 9> matrix_;
    std::array<float, 9> matrixF_;
    float kneeRelative_, peakRelative_;
    // Tables of 4096 steps, small enough to stay in the first cache. Signal to relative light for
    // PQ, to scene light for HLG (the nearest of 4096 signal steps: finer than 12-bit PQ).
    std::vector<float> signalTable_;
    // PQ: the ratio EETF / light as a function of the brightest channel's signal (4096 steps,
    // read between them).
    std::vector<float> pqRatio_;
    // HLG: the OOTF's gain as a function of the square root of scene luminance (4096 steps).
    std::vector<float> hlgGain_;
    // HLG and linear light: the ratio EETF(m) / m from the knee to the peak (4096 steps).
    std::vector<float> ratioTable_;
    // The square root of linear sRGB of 0..1 to the encoded byte.
    std::vector<uint8_t> encodeTable_;
};

} // namespace zapic
