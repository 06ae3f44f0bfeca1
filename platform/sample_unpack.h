#pragma once
// Samples of any width and kind, as deep picture formats store them (TIFF: 1 to 64-bit integers,
// 16-, 24-, 32- and 64-bit floating point), turned into floats a row at a time. Samples of 16,
// 24, 32 and 64 bits are whole native-order words (libtiff swaps them on reading); other widths
// are packed most significant bit first, rows starting on a byte.
#include <cstddef>
#include <cstdint>

namespace zapic {

enum class TSampleFormat { Unsigned, Signed, Float };

struct TSampleKind {
    TSampleFormat format = TSampleFormat::Unsigned;
    int bits = 8;
};

// Integers of 1 to 64 bits; floating point of 16 (half), 24 (1 sign, 7 exponent, 16 fraction
// bits), 32 and 64 bits.
bool SampleKindSupported(TSampleKind kind);

// The value range of an integer kind, as [lowest, highest].
void IntegerRange(TSampleKind kind, double& lowest, double& highest);

// value * scale + offset maps the samples to the display's 0..1.
struct TSampleScale {
    double scale = 1;
    double offset = 0;
    // 0 at `lowest`, 1 at `highest` (which must differ).
    static TSampleScale Between(double lowest, double highest);
    // 1 at `lowest`, 0 at `highest` (a white-is-zero picture).
    static TSampleScale Inverted(double lowest, double highest);
};

// Reads `count` samples of `row`, the first being sample number `first` and each next one `step`
// samples on, and writes sample i as value * scale + offset to out[i * outStep]. A float that
// is not a number becomes offset (the value 0).
void UnpackSamples(const uint8_t* row, size_t first, size_t step, size_t count, TSampleKind kind,
                   const TSampleScale& scale, float* out, size_t outStep);

float HalfToFloat(uint16_t half);
// The 24-bit floating point of DNG and TIFF's predictor 3, in its low three bytes.
float Float24ToFloat(uint32_t value);

} // namespace zapic
