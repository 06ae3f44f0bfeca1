// TIFF pictures of every sample kind, made with libtiff in the test, against the pixels their
// definition gives: a sample scaled from its range to 0..255 and rounded once, at the end.
#include <gtest/gtest.h>

#include <cmath>

#include "tiff_fixtures.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/tiff_image.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

// Loads the bytes through TTIFFImage from a memory stream and takes its bitmap. An EInvalidGraphic
// thrown by LoadFromStream reaches the caller unchanged, which the failure tests below rely on.
TBitmap Decode(const std::vector<uint8_t>& bytes) {
    TTIFFImage image;
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
    return image.TakeBitmap();
}

// A fraction of 0..1 in sixteenths that differs by pixel and sample, reaching both ends.
double Fraction(int x, int y, int c) { return double((x * 5 + y * 3 + c * 7) % 17) / 16; }

// Gives the range of a stored integer of the given width, using two's complement when signed. For
// example, 8 bits give -128..127 signed and 0..255 unsigned. std::ldexp works out 2^n as a double,
// so 64 bits needs no integer shift that could overflow.
double Lowest(int bits, bool isSigned) { return isSigned ? -std::ldexp(1.0, bits - 1) : 0; }
// For 64 unsigned bits, 2^64 - 1 cannot be held in a double and rounds to 2^64. IntegerAt
// therefore treats that width on its own.
double Highest(int bits, bool isSigned) { return isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1; }

// The stored integer nearest to fraction f of the range.
double IntegerAt(double f, int bits, bool isSigned) {
    const double lo = Lowest(bits, isSigned), hi = Highest(bits, isSigned);
    // At 64 bits, lo + (hi - lo) would be the double 2^63 or 2^64, one past the largest stored
    // integer. Full scale (f >= 1) therefore returns a fixed literal for each sign. Lower
    // fractions are snapped to 1/1024 steps before scaling, which leaves the sixteenths from
    // Fraction unchanged.
    if (bits == 64) return f >= 1 ? (isSigned ? 9223372036854774784.0 : 18446744073709549568.0) : lo + std::round(f * 1024) / 1024 * (hi - lo);
    // Rounds to the nearest stored integer, with halves away from zero. For example, 4 bits
    // unsigned at f = 0.5 give round(7.5) = 8.
    return lo + std::round(f * (hi - lo));
}

// Clamps to 0..1, scales to 255 and rounds once with lround. For example, 0.5 becomes 127.5, which
// rounds to 128. Values outside the range become 0 or 255.
int ToByte(double unit) { return int(std::lround(std::clamp(unit, 0.0, 1.0) * 255)); }

// An expected pixel; alpha defaults to opaque so that colour-only cases give three values.
struct RGBA {
    int r, g, b, a = 255;
};

// Checks every pixel of a bitmap against expected(x, y). Bytes in a pixel run blue, green, red,
// then alpha, so p[2] is red. The tolerance applies only to the colour bytes. The first mismatch
// stops the check and reports its place.
void ExpectPixels(const TBitmap& b, int width, int height, const std::function<RGBA(int x, int y)>& expected,
                  int tolerance) {
    ASSERT_EQ(b.Width(), width);
    ASSERT_EQ(b.Height(), height);
    // A 32-bit bitmap has four bytes per pixel with alpha. Any other format is read as three
    // bytes, and its alpha is taken as 255, so the expectation must be opaque.
    const bool alpha = b.PixelFormat() == TPixelFormat::pf32bit;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = b.ScanLine(y) + x * (alpha ? 4 : 3);
            const RGBA want = expected(x, y);
            ASSERT_EQ(alpha ? p[3] : 255, want.a) << x << "," << y;
            ASSERT_NEAR(p[2], want.r, tolerance) << x << "," << y;
            ASSERT_NEAR(p[1], want.g, tolerance) << x << "," << y;
            ASSERT_NEAR(p[0], want.b, tolerance) << x << "," << y;
        }
}

} // namespace

// Every unsigned width from 1 to 64 bits, and signed widths from 8 bits, is written as grey. Each
// sample sits at a sixteenth of its range, so both ends of the range appear. The expected level is
// the stored integer's place in its range, scaled only once.
TEST(TIFFSamples, GreyOfEveryIntegerWidthAndSign) {
    for (bool isSigned : {false, true})
        for (int bits : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 24, 32, 64}) {
            // Signed samples narrower than 8 bits are not written.
            if (isSigned && bits < 8) continue;
            SCOPED_TRACE(testing::Message() << bits << (isSigned ? "-bit signed" : "-bit"));
            TiffPage p;
            p.samples = 1, p.bits = bits;
            p.sampleFormat = isSigned ? SAMPLEFORMAT_INT : SAMPLEFORMAT_UINT;
            p.photometric = PHOTOMETRIC_MINISBLACK;
            // The expectation below calls this same p.sample, so it sees exactly the integers that
            // were written, including the 64-bit special values.
            p.sample = [=](int x, int y, int c) { return IntegerAt(Fraction(x, y, c), bits, isSigned); };
            const TBitmap b = Decode(WriteTIFF({p}));
            ExpectPixels(b, p.width, p.height, [&](int x, int y) {
                const double v = p.sample(x, y, 0);
                // For example, 4 bits unsigned at f = 0.5 stores 8. Then 8 / 15 * 255 = 136
                // exactly, so the pixel must be 136.
                const int level = ToByte((v - Lowest(bits, isSigned)) / (Highest(bits, isSigned) - Lowest(bits, isSigned)));
                return RGBA{level, level, level};
            }, bits >= 24 ? 1 : 0); // float arithmetic may land a wide sample on either side of a level
        }
}

// Two 16-bit grey pixels check that the whole 16-bit value is scaled before rounding: 65280 /
// 65535 * 255 is about 254.007, and 255 / 65535 * 255 is about 0.99.
TEST(TIFFSamples, SixteenBitsRoundOnceAtTheEnd) {
    // 0xFF00 is 254.01 of 255 and 0x00FF is 0.99: taking the high byte would give 255 and 0.
    TiffPage p;
    p.width = 2, p.height = 1;
    p.samples = 1, p.bits = 16;
    p.photometric = PHOTOMETRIC_MINISBLACK;
    p.sample = [](int x, int, int) { return x == 0 ? 0xFF00 : 0x00FF; };
    const TBitmap b = Decode(WriteTIFF({p}));
    // Byte 3 is read as the second pixel, so this test expects a 24-bit grey bitmap with three
    // equal bytes per pixel.
    EXPECT_EQ(b.ScanLine(0)[0], 254);
    EXPECT_EQ(b.ScanLine(0)[3], 1);
    // White is zero: the same samples inverted.
    p.photometric = PHOTOMETRIC_MINISWHITE;
    // Inverted, 0xFF00 becomes 65535 - 65280 = 255 and shows as 1, while 0x00FF shows as 254.
    const TBitmap w = Decode(WriteTIFF({p}));
    EXPECT_EQ(w.ScanLine(0)[0], 1);
    EXPECT_EQ(w.ScanLine(0)[3], 254);
}

// Floating-point samples of 16, 24, 32 and 64 bits, with and without predictors, are all
// Deflate-compressed. Each case names the range its samples are expected to be shown in: 0..1, the
// values' own extremes, or a given SMin and SMax.
TEST(TIFFSamples, FloatingPointOfEveryWidthWithPredictors) {
    struct Case {
        const char* what;
        int bits, predictor;
        double sMin, sMax;
        std::function<double(int x, int y, int c)> sample;
        double low, high; // the range the picture is shown in
    };
    auto unit = [](int x, int y, int c) { return Fraction(x, y, c); };
    // Spans -0.5 (fraction 0) to 3.0 (fraction 1), so the samples themselves set the shown range
    // beyond 0..1.
    auto wide = [](int x, int y, int c) { return Fraction(x, y, c) * 3.5 - 0.5; };
    // Spans 100..200. With SMin 0 and SMax 400, the brightest sample, 200, shows as 200 / 400 *
    // 255 = 127.5, which rounds to 128.
    auto shifted = [](int x, int y, int c) { return 100 + Fraction(x, y, c) * 100; };
    const Case cases[] = {
        {"half, predictor 3", 16, PREDICTOR_FLOATINGPOINT, NAN, NAN, unit, 0, 1},
        {"24-bit, predictor 3", 24, PREDICTOR_FLOATINGPOINT, NAN, NAN, unit, 0, 1},
        {"32-bit, predictor 3", 32, PREDICTOR_FLOATINGPOINT, NAN, NAN, unit, 0, 1},
        {"64-bit, predictor 3", 64, PREDICTOR_FLOATINGPOINT, NAN, NAN, unit, 0, 1},
        {"32-bit, no predictor", 32, 0, NAN, NAN, unit, 0, 1},
        {"half, predictor 2", 16, PREDICTOR_HORIZONTAL, NAN, NAN, unit, 0, 1},
        // Beyond 0..1 the picture's own lowest and highest values decide.
        {"32-bit beyond 0..1", 32, PREDICTOR_FLOATINGPOINT, NAN, NAN, wide, -0.5, 3},
        {"half beyond 0..1", 16, PREDICTOR_FLOATINGPOINT, NAN, NAN, wide, -0.5, 3},
        // SMinSampleValue and SMaxSampleValue win over the values.
        {"32-bit with SMin and SMax", 32, 0, 100, 200, shifted, 100, 200},
        {"64-bit with a wider SMin and SMax", 64, 0, 0, 400, shifted, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffPage p;
        p.bits = c.bits;
        p.sampleFormat = SAMPLEFORMAT_IEEEFP;
        p.compression = COMPRESSION_ADOBE_DEFLATE;
        p.predictor = c.predictor;
        p.sMin = c.sMin, p.sMax = c.sMax;
        p.sample = c.sample;
        const TBitmap b = Decode(WriteTIFF({p}));
        // Scales each channel by its case's range. For example, a wide sample at fraction 0.5 is
        // 1.25, and (1.25 + 0.5) / 3.5 = 0.5 gives 128. The tolerance of 1 covers float rounding.
        auto level = [&](int x, int y, int ch) { return ToByte((c.sample(x, y, ch) - c.low) / (c.high - c.low)); };
        ExpectPixels(b, p.width, p.height, [&](int x, int y) { return RGBA{level(x, y, 0), level(x, y, 1), level(x, y, 2)}; }, 1);
    }
}

// The same 37 x 21 picture with 16-bit unassociated alpha is written in every layout. Zero
// tolerance means every layout must give identical bytes. Alpha falls from 65535 by 1000 per
// column, reaching 29535 at x = 36, so it is never zero.
TEST(TIFFSamples, StripsTilesAndPlanesGiveTheSamePicture) {
    // One 16-bit RGB picture with alpha in every layout libtiff writes.
    TiffPage base;
    base.width = 37, base.height = 21;
    base.samples = 4, base.bits = 16;
    base.extraSample = EXTRASAMPLE_UNASSALPHA;
    base.sample = [](int x, int y, int c) { return c == 3 ? 65535 - x * 1000 : (x * 1733 + y * 2897 + c * 9001) % 65536; };
    struct Layout {
        const char* what;
        std::function<void(TiffPage&)> set;
    };
    const Layout layouts[] = {
        {"strips of 3 rows", [](TiffPage&) {}},
        {"one strip", [](TiffPage& p) { p.rowsPerStrip = p.height; }},
        {"separate planes in strips", [](TiffPage& p) { p.separatePlanes = true; }},
        {"tiles", [](TiffPage& p) { p.tiled = true; }},
        {"separate planes in tiles", [](TiffPage& p) { p.tiled = true, p.separatePlanes = true; }},
        {"tiles larger than the picture", [](TiffPage& p) { p.tiled = true, p.tileSize = 48; }},
        {"LZW with predictor 2", [](TiffPage& p) { p.compression = COMPRESSION_LZW, p.predictor = PREDICTOR_HORIZONTAL; }},
        {"Deflate, separate planes in tiles, predictor 2",
         [](TiffPage& p) {
             p.compression = COMPRESSION_ADOBE_DEFLATE, p.predictor = PREDICTOR_HORIZONTAL;
             p.tiled = true, p.separatePlanes = true;
         }},
        {"PackBits, big-endian", [](TiffPage& p) { p.compression = COMPRESSION_PACKBITS, p.bigEndian = true; }},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // Each layout starts from a fresh copy of base, so settings from one layout never carry
        // into the next.
        TiffPage p = base;
        layout.set(p);
        const TBitmap b = Decode(WriteTIFF({p}));
        ExpectPixels(b, p.width, p.height, [&](int x, int y) {
            // With unassociated alpha the colours are expected as stored. Each sample is only
            // scaled from 0..65535 to a byte.
            auto level = [&](int c) { return ToByte(p.sample(x, y, c) / 65535); };
            return RGBA{level(0), level(1), level(2), level(3)};
        }, 0);
    }
}

// Each case pairs a page with its expected pixels and an optional colour tolerance. Every case is
// decoded and checked by the same loop at the end.
TEST(TIFFSamples, ColourModelsAndAlpha) {
    struct Case {
        const char* what;
        TiffPage page;
        std::function<RGBA(int x, int y)> expected;
        int tolerance = 0;
    };
    std::vector<Case> cases;
    {
        // Premultiplied samples come back straight at full precision, even where alpha is faint.
        TiffPage p;
        p.samples = 4, p.bits = 16;
        p.extraSample = EXTRASAMPLE_ASSOCALPHA;
        // Alpha rises from 0.04 at x = 0 by 0.08 per column.
        auto alpha = [](int x) { return 0.04 + x * 0.08; };
        // Colour samples are stored already multiplied by alpha and rounded to 16 bits, as
        // associated alpha stores them.
        p.sample = [=](int x, int y, int c) {
            return c == 3 ? std::round(alpha(x) * 65535) : std::round(Fraction(x, y, c) * alpha(x) * 65535);
        };
        cases.push_back({"RGB, associated alpha", p, [=](int x, int y) {
                             const double a = std::round(alpha(x) * 65535);
                             // The stored colour is divided by the stored alpha at full precision.
                             // For example, at x = 0, a = round(2621.4) = 2621. A fraction of 0.5
                             // stores round(1310.7) = 1311, and 1311 / 2621 * 255 is about 127.55,
                             // giving 128.
                             auto c = [&](int ch) { return ToByte(std::round(Fraction(x, y, ch) * alpha(x) * 65535) / a); };
                             return RGBA{c(0), c(1), c(2), ToByte(a / 65535)};
                         }, 1});
    }
    {
        TiffPage p;
        p.samples = 2, p.bits = 12;
        p.photometric = PHOTOMETRIC_MINISBLACK;
        p.extraSample = EXTRASAMPLE_UNASSALPHA;
        // Both samples, grey and alpha, are integers on the 12-bit scale 0..4095.
        p.sample = [](int x, int y, int c) { return std::round(Fraction(x, y, c) * 4095); };
        cases.push_back({"12-bit grey, alpha", p, [](int x, int y) {
                             const int v = ToByte(std::round(Fraction(x, y, 0) * 4095) / 4095);
                             return RGBA{v, v, v, ToByte(std::round(Fraction(x, y, 1) * 4095) / 4095)};
                         }});
    }
    {
        TiffPage p;
        p.samples = 4, p.bits = 16;
        p.photometric = PHOTOMETRIC_SEPARATED;
        p.sample = [](int x, int y, int c) { return std::round(Fraction(x, y, c) * 65535); };
        // With no profile, light is (1 - ink) times (1 - black). For example, cyan 0.5 and black
        // 0.5 give red 0.25, which becomes 63.75 and then 64.
        cases.push_back({"16-bit CMYK without a profile", p, [](int x, int y) {
                             auto ink = [&](int c) { return std::round(Fraction(x, y, c) * 65535) / 65535; };
                             auto light = [&](int c) { return ToByte((1 - ink(c)) * (1 - ink(3))); };
                             return RGBA{light(0), light(1), light(2)};
                         }});
    }
    {
        // 16-bit palette colours on 4-bit indices: 0xFF00 shows as 254.
        TiffPage p;
        p.samples = 1, p.bits = 4;
        p.photometric = PHOTOMETRIC_PALETTE;
        // The palette holds all 16 reds, then all greens, then all blues. Green i * 4369 is i
        // fifteenths of 65535, which shows as exactly i * 17.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i) p.palette.push_back(uint16_t(c == 0 ? 0xFF00 : c == 1 ? i * 4369 : 0x00FF));
        p.sample = [](int x, int y, int) { return (x + y) % 16; };
        cases.push_back({"4-bit indices, 16-bit colours", p, [](int x, int y) { return RGBA{254, (x + y) % 16 * 17, 1}; }});
    }
    {
        TiffPage p;
        p.width = 300, p.height = 2;
        p.samples = 1, p.bits = 16;
        p.photometric = PHOTOMETRIC_PALETTE;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 65536; ++i) p.palette.push_back(uint16_t(c == 0 ? i : c == 1 ? 65535 - i : i / 2));
        p.sample = [](int x, int y, int) { return x * 211 + y * 7; };
        cases.push_back({"16-bit indices", p, [](int x, int y) {
                             const int i = x * 211 + y * 7;
                             // i / 2 is integer division, matching the blue entries stored above.
                             return RGBA{ToByte(i / 65535.0), ToByte((65535 - i) / 65535.0), ToByte(i / 2 / 65535.0)};
                         }});
    }
    {
        // A fourth RGB sample without an ExtraSamples tag is taken for premultiplied alpha.
        TiffPage p;
        p.samples = 4;
        // Alpha 128 with colour x * 8; the bit width is left at the page's default.
        p.sample = [](int x, int, int c) { return c == 3 ? 128 : x * 8; };
        cases.push_back({"RGBA without ExtraSamples", p, [](int x, int) {
                             // The colour is divided by alpha. For example, x = 8 gives 64 / 128 =
                             // 0.5, which shows as 128. ToByte clamps wherever x * 8 exceeds 128.
                             const int v = ToByte(x * 8 / 128.0);
                             return RGBA{v, v, v, 128};
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TBitmap b = Decode(WriteTIFF({c.page}));
        ExpectPixels(b, c.page.width, c.page.height, c.expected, c.tolerance);
    }
}

TEST(TIFFSamples, ProfilesConvertDeepSamples) {
    // RGB in Display P3, 16 bits.
    {
        TiffPage p;
        p.width = 3, p.height = 2;
        p.bits = 16;
        p.icc = DisplayP3Profile();
        // Multiplying by 257 maps 8-bit values onto 16 bits exactly, since 255 * 257 = 65535.
        p.sample = [](int, int, int c) { return (c == 0 ? P3Red.r : c == 1 ? P3Red.g : P3Red.b) * 257; };
        const TBitmap b = Decode(WriteTIFF({p}));
        // Pixel (2, 1) is the last one of the 3 x 2 picture. All its pixels are the same P3 red,
        // which must come out converted to sRGB within 2 levels.
        ExpectNear(PixelAt(b, 2, 1), P3ToSRGB(P3Red), 2);
    }
    // Grey in linear light: half the light is 188 in sRGB.
    {
        // A tone curve of gamma 1.0 makes the grey profile's samples linear light.
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        const std::vector<uint8_t> icc = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
        cmsFreeToneCurve(linear);
        TiffPage p;
        p.width = 2, p.height = 1;
        p.samples = 1, p.bits = 32;
        p.sampleFormat = SAMPLEFORMAT_IEEEFP;
        p.photometric = PHOTOMETRIC_MINISBLACK;
        p.icc = icc;
        p.sample = [](int x, int, int) { return x == 0 ? 0.5 : 0.2; };
        const TBitmap b = Decode(WriteTIFF({p}));
        // The sRGB encoding above its linear segment. For example, 0.5 to the power 1 / 2.4 is
        // about 0.749, and 1.055 * 0.749 - 0.055 is about 0.735, giving 188.
        auto srgb = [](double l) { return ToByte(1.055 * std::pow(l, 1 / 2.4) - 0.055); };
        EXPECT_NEAR(b.ScanLine(0)[0], srgb(0.5), 1);
        EXPECT_NEAR(b.ScanLine(0)[3], srgb(0.2), 1);
    }
}

namespace {

// A CMYK profile whose inks are not what their names say: cyan takes away blue, magenta red and
// yellow green, so a converted picture differs plainly from the naive one.
struct InkSwap {
    // Converts sRGB doubles to Lab for the grid sampler. SwappedInkProfile creates it before
    // sampling and deletes it once the grid is filled.
    cmsHTRANSFORM toLab;
};

// Called by cmsStageSampleCLut16bit for each grid node with 16-bit CMYK inputs. Computes the
// swapped-ink RGB, converts it to Lab and writes Lab in version 2 encoding. Returning 1 lets the
// sampling go on to the next node.
int SampleSwappedInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    // Red comes from magenta, green from yellow and blue from cyan, each darkened by black.
    const double rgb[3] = {(1 - m) * (1 - k), (1 - y) * (1 - k), (1 - c) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(static_cast<InkSwap*>(cargo)->toLab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab); // a version 2 table (lut16Type), as most CMYK profiles are
    return 1;
}

// Builds a version 2.1 output profile from CMYK to Lab. It holds only an AToB0 table filled by
// SampleSwappedInks and a D50 white point. The helper transform and the source profiles are
// released before the profile is saved to bytes.
std::vector<uint8_t> SwappedInkProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    InkSwap cargo{cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // Five grid points per ink put the nodes at 0, 0.25, 0.5, 0.75 and 1. This is why the test
    // below places its inks on quarters.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, SampleSwappedInks, &cargo, 0);
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, grid);
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(lut);
    cmsDeleteTransform(cargo.toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return SaveProfile(profile);
}

} // namespace

// An 8-bit and a 16-bit CMYK picture carrying the swapped-ink profile. The expected colours follow
// the profile's swap, not the naive ink formula.
TEST(TIFFSamples, CMYKWithItsProfile) {
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        TiffPage p;
        p.width = 5, p.height = 5;
        p.samples = 4, p.bits = bits;
        p.photometric = PHOTOMETRIC_SEPARATED;
        p.icc = SwappedInkProfile();
        // Inks on the profile's grid points (quarters), so its table needs no interpolation.
        const int top = (1 << bits) - 1;
        // Colour inks step through quarters 0..4 across the picture. Black alternates between 0
        // and one quarter.
        auto quarter = [](int x, int y, int c) { return c == 3 ? (x + y) % 2 : (x + 2 * y + c) % 5; };
        p.sample = [=](int x, int y, int c) {
            const int q = quarter(x, y, c);
            // Both branches round halves up for these positive values. For example, q = 1 gives
            // 63.75, which becomes 64 at 8 bits, and 16383.75, which becomes 16384 at 16 bits.
            return bits == 8 ? std::round(q * 255 / 4.0) : std::floor(q * 65535 / 4.0 + 0.5);
        };
        const TBitmap b = Decode(WriteTIFF({p}));
        ExpectPixels(b, p.width, p.height, [&](int x, int y) {
            // Uses the stored integer over full scale, so the rounding to quarters is part of the
            // expectation.
            auto ink = [&](int c) { return p.sample(x, y, c) / top; };
            auto light = [&](int c) { return ToByte((1 - ink(c)) * (1 - ink(3))); };
            // Red is taken from ink 1, green from ink 2 and blue from ink 0, matching the
            // profile's swap. The tolerance of 2 covers the Lab round trip.
            return RGBA{light(1), light(2), light(0)};
        }, 2);
    }
}

// Each case changes a plain 4 x 4 page into a layout the decoder refuses. The test expects
// EInvalidGraphic with the exact message text. Any other exception type escapes the try and fails
// the test.
TEST(TIFFSamples, LayoutsNeitherReaderTakesFailCleanly) {
    struct Case {
        const char* what;
        std::function<void(TiffPage&)> set;
        const char* message;
    };
    const Case cases[] = {
        {"8-bit floating point", [](TiffPage& p) { p.sampleFormat = SAMPLEFORMAT_IEEEFP; },
         "TIFF image is not valid: 8-bit floating point samples are not supported"},
        {"complex integers", [](TiffPage& p) { p.sampleFormat = SAMPLEFORMAT_COMPLEXINT, p.bits = 16; },
         "TIFF image is not valid: complex samples are not supported"},
        {"signed palette indices",
         [](TiffPage& p) {
             p.samples = 1, p.photometric = PHOTOMETRIC_PALETTE, p.sampleFormat = SAMPLEFORMAT_INT;
             // Supplies 256 entries per channel, all zero, so the only unusual part of the page is
             // the signed sample format.
             p.palette.assign(3 * 256, 0);
         },
         "TIFF image is not valid: palette indices of 8 bits are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffPage p;
        p.width = 4, p.height = 4;
        p.sample = [](int, int, int) { return 1; };
        c.set(p);
        try {
            Decode(WriteTIFF({p}));
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The decoder must refuse the page with EInvalidGraphic and this exact message. Decoding it and
// returning normally fails the test.
TEST(TIFFSamples, TilesLargerThanThePictureAreRefusedBeforeTheyAreRead) {
    // A 16 x 16 picture in one 2048 x 2048 tile of 64-bit pixels: 32 MiB for 2 KiB of picture.
    TiffPage p;
    p.width = 16, p.height = 16;
    p.samples = 4, p.bits = 16;
    p.extraSample = EXTRASAMPLE_UNASSALPHA;
    p.tiled = true, p.tileSize = 2048;
    p.compression = COMPRESSION_ADOBE_DEFLATE;
    p.sample = [](int, int, int) { return 7; };
    try {
        Decode(WriteTIFF({p}));
        ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "TIFF image is not valid: a strip or tile is larger than the picture");
    }
}
