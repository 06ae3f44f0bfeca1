/*
 * These tests check the sample helpers. HalfToFloat and Float24ToFloat widen narrow floats
 * exactly. UnpackSamples reads integer samples 1 to 64 bits wide, starting at a given index and
 * moving by a step, and writes them to an output with a stride. TSampleScale maps a kind's range
 * onto 0 to 1 through value * scale + offset, with IntegerRange giving the range.
 * SampleKindSupported decides which format and width pairs are accepted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/sample_unpack.h"

using namespace zapic;

// The cases cover normal, subnormal, largest finite and infinite inputs. EXPECT_EQ compares
// exactly, so the widening must not round.
TEST(SampleUnpack, NarrowFloatsWidenByTheirDefinition) {
    struct Case {
        const char* what;
        uint32_t bits;
        bool half;
        float expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"half one", 0x3C00, true, 1.0f},
        {"half minus two", 0xC000, true, -2.0f},
        {"half largest", 0x7BFF, true, 65504.0f},
        {"half smallest normal", 0x0400, true, std::ldexp(1.0f, -14)},
        {"half smallest subnormal", 0x0001, true, std::ldexp(1.0f, -24)},
        {"half subnormal 3/4 of the normal", 0x0300, true, 0.75f * std::ldexp(1.0f, -14)},
        {"half infinity", 0x7C00, true, inf},
        {"half third", 0x3555, true, 0.333251953125f},
        {"float24 one", 0x3F0000, false, 1.0f},
        {"float24 minus one and a half", 0xBF8000, false, -1.5f},
        {"float24 largest", 0x7EFFFF, false, (2.0f - std::ldexp(1.0f, -16)) * std::ldexp(1.0f, 63)},
        {"float24 smallest normal", 0x010000, false, std::ldexp(1.0f, -62)},
        {"float24 smallest subnormal", 0x000001, false, std::ldexp(1.0f, -78)},
        {"float24 infinity", 0x7F0000, false, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.half ? HalfToFloat(uint16_t(c.bits)) : Float24ToFloat(c.bits), c.expected);
    }
    // A NaN is unequal to itself and cannot be checked with EXPECT_EQ, so isnan is used.
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(Float24ToFloat(0x7F8000)));
}

TEST(SampleUnpack, PackedIntegersOfEveryWidth) {
    struct Case {
        const char* what;
        TSampleKind kind;
        std::vector<uint8_t> row;
        size_t first, step, count;
        std::vector<double> values; // as numbers, before scaling
    };
    // Builds the bytes of 16-bit words in the machine's own byte order, which is the order the
    // 16-bit cases expect UnpackSamples to read.
    auto native16 = [](std::vector<uint16_t> words) {
        std::vector<uint8_t> bytes(words.size() * 2);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    };
    // Samples are packed most significant bit first and run across byte boundaries. For example,
    // 3-bit 10110011 10000000 splits as 101, 100, 111 (5, 4, 7), and 12-bit AB CD EF splits as
    // 0xABC and 0xDEF. Signed samples are two's complement at their own width, so 0xFFF is -1 and
    // 0x800 is -2048. The 40-bit case sets only the top and bottom bits, giving 2^39 + 1.
    const Case cases[] = {
        {"1-bit, most significant first", {TSampleFormat::Unsigned, 1}, {0b10110000}, 0, 1, 4, {1, 0, 1, 1}},
        {"3-bit across a byte", {TSampleFormat::Unsigned, 3}, {0b10110011, 0b10000000}, 0, 1, 3, {5, 4, 7}},
        {"12-bit pairs", {TSampleFormat::Unsigned, 12}, {0xAB, 0xCD, 0xEF}, 0, 1, 2, {0xABC, 0xDEF}},
        {"12-bit signed", {TSampleFormat::Signed, 12}, {0xFF, 0xF8, 0x00}, 0, 1, 2, {-1, -2048}},
        {"5-bit every third from the second", {TSampleFormat::Unsigned, 5},
         // samples 0..5: 1, 2, 3, 4, 5, 31
         {0b00001000, 0b10000110, 0b01000010, 0b11111100}, 1, 3, 2, {2, 5}},
        {"16-bit words in native order", {TSampleFormat::Unsigned, 16}, native16({7, 65535, 300}), 0, 2, 2, {7, 300}},
        {"16-bit signed", {TSampleFormat::Signed, 16}, native16({0x8000, 0xFFFF}), 0, 1, 2, {-32768, -1}},
        {"40-bit", {TSampleFormat::Unsigned, 40}, {0x80, 0, 0, 0, 1}, 0, 1, 1, {549755813889.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SampleKindSupported(c.kind));
        // The output is filled with -7 and written with stride 2, so every odd slot must still
        // hold -7. In the 5-bit case, first 1 and step 3 pick samples 1 and 4, which hold 2 and 5;
        // in the 16-bit case, step 2 skips the 65535.
        std::vector<float> out(c.count * 2, -7.0f);
        // The default scale must leave values unchanged, since the expected values are the raw
        // numbers.
        UnpackSamples(c.row.data(), c.first, c.step, c.count, c.kind, TSampleScale{}, out.data(), 2);
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_FLOAT_EQ(out[2 * i], float(c.values[i])) << i;
            EXPECT_EQ(out[2 * i + 1], -7.0f) << "written beside its place";
        }
    }
}

TEST(SampleUnpack, ScalesMapTheRangeToUnit) {
    // The ends of each integer kind's range land on 0 and 1 exactly, the middle in between.
    struct Case {
        TSampleKind kind;
        double low, high;
    };
    // A linear map is fixed by where its two ends land. For signed 8 bits, Between must give scale
    // 1/255 and offset 128/255, so -128 lands on 0 and 127 lands on 1. Inverted swaps the two
    // ends.
    const Case cases[] = {{{TSampleFormat::Unsigned, 1}, 0, 1},
                          {{TSampleFormat::Unsigned, 7}, 0, 127},
                          {{TSampleFormat::Unsigned, 32}, 0, 4294967295.0},
                          {{TSampleFormat::Signed, 8}, -128, 127},
                          {{TSampleFormat::Signed, 64}, -9223372036854775808.0, 9223372036854775807.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind.bits << (c.kind.format == TSampleFormat::Signed ? " signed" : ""));
        double low = 0, high = 0;
        // IntegerRange fills low and high by reference. Both start at zero, so a missing write
        // would show.
        IntegerRange(c.kind, low, high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        const TSampleScale s = TSampleScale::Between(low, high);
        EXPECT_NEAR(low * s.scale + s.offset, 0.0, 1e-12);
        EXPECT_NEAR(high * s.scale + s.offset, 1.0, 1e-12);
        const TSampleScale w = TSampleScale::Inverted(low, high);
        EXPECT_NEAR(low * w.scale + w.offset, 1.0, 1e-12);
        EXPECT_NEAR(high * w.scale + w.offset, 0.0, 1e-12);
    }
    // 64-bit words keep their precision through the scale: the top value is 1, not above it.
    const uint64_t top = ~uint64_t(0);
    float out = 0;
    UnpackSamples(reinterpret_cast<const uint8_t*>(&top), 0, 1, 1, {TSampleFormat::Unsigned, 64},
                  TSampleScale::Between(0, 18446744073709551615.0), &out, 1);
    EXPECT_EQ(out, 1.0f);
    // A float that is not a number reads as the scale's zero.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    UnpackSamples(reinterpret_cast<const uint8_t*>(&nan), 0, 1, 1, {TSampleFormat::Float, 32}, TSampleScale::Between(-1, 1),
                  &out, 1);
    EXPECT_EQ(out, 0.5f);
}

TEST(SampleUnpack, KindsOutsideTheFormatsAreRefused) {
    // Floats are accepted at 24 bits but not at 8 or 128. Integers need between 1 and 64 bits, and
    // 64 is accepted.
    EXPECT_FALSE(SampleKindSupported({TSampleFormat::Float, 8}));
    EXPECT_FALSE(SampleKindSupported({TSampleFormat::Float, 128}));
    EXPECT_FALSE(SampleKindSupported({TSampleFormat::Unsigned, 0}));
    EXPECT_FALSE(SampleKindSupported({TSampleFormat::Unsigned, 65}));
    EXPECT_TRUE(SampleKindSupported({TSampleFormat::Float, 24}));
    EXPECT_TRUE(SampleKindSupported({TSampleFormat::Signed, 64}));
}
