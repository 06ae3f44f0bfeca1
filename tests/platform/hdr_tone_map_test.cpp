#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "hdr_reference.h"
#include "platform/hdr_tone_map.h"

using namespace zapic;
namespace ref = zapic::testing_util::hdr;

TEST(HDRToneMap, TransferFunctionsMeetThePublishedAnchors) {
    // BT.2100 and BT.2408: PQ 0.5081 is 100 cd/m², 0.5806 is 203 (HDR reference white), 0.7518 is
    // 1000, 1.0 is 10000; HLG's inverse OETF gives 1/12 at half signal, and 75 % HLG is
    // reference white, 203 cd/m² on a 1000 cd/m² display.
    EXPECT_NEAR(PQToNits(0.5081), 100, 0.2);
    EXPECT_NEAR(PQToNits(0.5806), 203, 0.3);
    EXPECT_NEAR(PQToNits(0.7518), 1000, 1);
    EXPECT_NEAR(PQToNits(1.0), 10000, 1e-6);
    EXPECT_EQ(PQToNits(0), 0);
    for (double nits : {0.01, 1.0, 80.0, 203.0, 600.0, 4000.0}) EXPECT_NEAR(PQToNits(NitsToPQ(nits)), nits, nits * 1e-9);
    EXPECT_NEAR(HLGToScene(0.5), 1.0 / 12, 1e-12);
    EXPECT_NEAR(HLGToScene(1.0), 1.0, 1e-6);
    EXPECT_NEAR(1000 * std::pow(HLGToScene(0.75), 1.2), 203, 1.5);
}

TEST(HDRToneMap, CurveFollowsBT2390) {
    struct Case {
        double sourcePeak, targetPeak;
    };
    for (Case c : {Case{1000, 203}, Case{4000, 203}, Case{10000, 100}, Case{600, 203}}) {
        SCOPED_TRACE(testing::Message() << c.sourcePeak << " to " << c.targetPeak);
        const TToneCurve curve(c.sourcePeak, c.targetPeak);
        for (double nits : {0.0, 0.05, 1.0, 20.0, 80.0, 100.0, 150.0, 203.0, 400.0, 999.0, 3000.0, 10000.0}) {
            const double want = ref::EETF(nits, c.sourcePeak, c.targetPeak);
            EXPECT_NEAR(curve.Map(nits), want, std::max(1e-6, want * 1e-9)) << nits;
        }
        // Below the knee the light is untouched; the peak lands on the display's peak.
        EXPECT_NEAR(curve.Map(curve.KneeNits() * 0.99), curve.KneeNits() * 0.99, 1e-9);
        EXPECT_NEAR(curve.Map(c.sourcePeak), c.targetPeak, 1e-6);
        EXPECT_LT(curve.KneeNits(), c.targetPeak);
    }
    // A source within the display's range is shown as it is, and clipped above its peak.
    const TToneCurve within(150, 203);
    EXPECT_EQ(within.Map(120), 120);
    EXPECT_EQ(within.Map(300), 203);
}

TEST(HDRToneMap, PrimariesConvertByTheirMatrices) {
    const std::array<double, 9> m = MatrixToSRGB(ChromaticitiesForCICP(9));
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(m[i], ref::BT2020To709[i], 2e-4) << i;
    const std::array<double, 9> same = MatrixToSRGB(BT709Chromaticities);
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(same[i], i % 4 == 0 ? 1.0 : 0.0, 1e-9) << i;
}

TEST(HDRToneMap, RowsMatchTheOperatorComputedIndependently) {
    // Signals across the range, neutral and saturated, below and far above the knee.
    std::vector<std::array<double, 3>> signals;
    for (double s : {0.0, 0.1, 0.3, 0.45, 0.5, 0.58, 0.65, 0.7, 0.75, 0.8, 0.9, 1.0}) {
        signals.push_back({s, s, s});
        signals.push_back({s, s * 0.6, s * 0.2});
        signals.push_back({s * 0.3, s, s * 0.9});
    }
    struct Case {
        const char* what;
        THDRTransfer transfer;
        int primaries;
        double peak; // what the file says
        std::function<ref::RGB(std::array<double, 3>)> expected;
    };
    const Case cases[] = {
        {"PQ, BT.2020, 1000 cd/m² by default", THDRTransfer::PQ, 9, 0,
         [](std::array<double, 3> s) { return ref::FromPQ(s, 1000); }},
        {"PQ, BT.2020, content light level 4000", THDRTransfer::PQ, 9, 4000,
         [](std::array<double, 3> s) { return ref::FromPQ(s, 4000); }},
        {"PQ, BT.709, content light level 400", THDRTransfer::PQ, 1, 400,
         [](std::array<double, 3> s) { return ref::FromPQ(s, 400, ref::Same); }},
        {"HLG, BT.2020", THDRTransfer::HLG, 9, 0, [](std::array<double, 3> s) { return ref::FromHLG(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THDRSource source;
        source.transfer = c.transfer;
        source.primaries = ChromaticitiesForCICP(c.primaries);
        source.peakNits = c.peak;
        const THDRToSDR toSDR(source);
        std::vector<float> row;
        for (const auto& s : signals) row.insert(row.end(), {float(s[0]), float(s[1]), float(s[2]), -1.0f});
        std::vector<uint8_t> out(signals.size() * 3);
        toSDR.ConvertRow(row.data(), 4, int(signals.size()), out.data(), 3);
        for (size_t i = 0; i < signals.size(); ++i) {
            const ref::RGB want = c.expected(signals[i]);
            SCOPED_TRACE(testing::Message() << signals[i][0] << " " << signals[i][1] << " " << signals[i][2]);
            EXPECT_NEAR(out[3 * i + 2], want.r, 1);
            EXPECT_NEAR(out[3 * i + 1], want.g, 1);
            EXPECT_NEAR(out[3 * i], want.b, 1);
        }
    }
}

TEST(HDRToneMap, LinearLightKeepsSDRRangeAndCompressesAbove) {
    // Linear light with 1 as white: a picture that stays within 1 is only encoded; one that
    // reaches 8 has its highlights brought under white by the same curve (peak 8 x 203 cd/m²).
    const float values[] = {0.0f, 0.0031308f, 0.18f, 0.5f, 1.0f, 2.0f, 8.0f};
    for (double peak : {1.0, 8.0}) {
        SCOPED_TRACE(peak);
        THDRSource source;
        source.transfer = THDRTransfer::Linear;
        source.peakNits = peak;
        const THDRToSDR toSDR(source);
        for (float v : values) {
            if (v > peak) continue;
            float px[3] = {v, v * 0.5f, v * 0.25f};
            uint8_t out[3];
            toSDR.ConvertRow(px, 3, 1, out, 3);
            const ref::RGB want = ref::ToneMapped({v, v * 0.5, v * 0.25}, peak * 203, ref::Same);
            EXPECT_NEAR(out[2], want.r, 1) << v;
            EXPECT_NEAR(out[1], want.g, 1) << v;
            EXPECT_NEAR(out[0], want.b, 1) << v;
        }
    }
    // Within SDR range nothing is compressed: 0.18 is the sRGB curve's 118, 1 is white.
    THDRSource sdr;
    sdr.transfer = THDRTransfer::Linear;
    sdr.peakNits = 1;
    float grey[3] = {0.18f, 0.18f, 0.18f};
    uint8_t out[3];
    THDRToSDR(sdr).ConvertRow(grey, 3, 1, out, 3);
    EXPECT_EQ(out[0], 118);
    // Not a number is no light, infinity the peak.
    float odd[3] = {NAN, INFINITY, 0.0f};
    THDRToSDR(sdr).ConvertRow(odd, 3, 1, out, 3);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[1], 255);
}

TEST(HDRToneMap, TablesFollowTheExactConversion) {
    // Every 16-bit PQ code's neighbourhood: the tables' result within a level of the formulas.
    THDRSource source;
    source.primaries = ChromaticitiesForCICP(9);
    source.peakNits = 2000;
    const THDRToSDR toSDR(source);
    int worst = 0;
    for (int code = 0; code < 65536; code += 97) {
        const double s[3] = {code / 65535.0, code / 65535.0 * 0.7, code / 65535.0 * 0.2};
        float px[3] = {float(s[0]), float(s[1]), float(s[2])};
        uint8_t out[3];
        toSDR.ConvertRow(px, 3, 1, out, 3);
        double exact[3];
        toSDR.ConvertExact(s, exact);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(out[2 - c]) - int(std::lround(exact[c] * 255))));
    }
    EXPECT_LE(worst, 1);
}
