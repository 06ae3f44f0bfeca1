/*
 * Turns rows of packed samples of any supported width and kind into scaled floats. UnpackSamples
 * picks a reader by format and width: whole 8-, 16-, 24-, 32- and 64-bit words are loaded with
 * memcpy, other integer widths through ReadBits, and 16- and 24-bit floats are widened by
 * WidenFloat. One of three loops then applies value * scale + offset to what the reader returns.
 * IntegerRange and TSampleScale give the scale that maps a kind's range onto 0..1.
 */
#include "platform/sample_unpack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zapic {

namespace {

// Load24 handles only these two byte orders, so any other target fails to compile.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// memcpy because a sample's offset in the row need not be aligned for T; the bytes are taken in
// native order.
template <typename T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t Load24(const uint8_t* p) {
    // A 24-bit word in native order: low byte first on little-endian targets, high byte first on
    // big-endian ones.
    if constexpr (std::endian::native == std::endian::little) return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

// A float with `exponentBits` and `fractionBits` below one sign bit, IEEE style (bias
// 2^(exponentBits-1) - 1, subnormals, infinities and NaN), widened to a float.
float WidenFloat(uint32_t v, int exponentBits, int fractionBits) {
    const uint32_t sign = (v >> (exponentBits + fractionBits)) & 1;
    const int exponentMax = (1 << exponentBits) - 1;
    int exponent = int((v >> fractionBits) & uint32_t(exponentMax));
    uint32_t fraction = v & ((uint32_t(1) << fractionBits) - 1);
    const int bias = (1 << (exponentBits - 1)) - 1;
    uint32_t bits;
    // An all-ones exponent is infinity when the fraction is 0 and NaN otherwise; the fraction
    // moves to the top of float's 23 bits, so a NaN stays a NaN.
    if (exponent == exponentMax) {
        bits = 0x7F800000u | (fraction << (23 - fractionBits));
    } else if (exponent == 0) {
        if (fraction == 0) {
            bits = 0;
        } else {
            // Subnormal: normalise it, float has the range to hold it as a normal number.
            int shift = 0;
            // Shifts until the bit just above the fraction is set; e.g. half 0x0001 needs 10
            // shifts, giving the exponent 1 - 15 - 10 = -24, which is 2^-24.
            while (!(fraction & (uint32_t(1) << fractionBits))) {
                fraction <<= 1;
                ++shift;
            }
            // Drops the leading one, which float keeps implicit.
            fraction &= (uint32_t(1) << fractionBits) - 1;
            bits = uint32_t(1 - bias - shift + 127) << 23 | fraction << (23 - fractionBits);
        }
    } else {
        // Rebiased to float's 127; e.g. half 0x3C00 has exponent 15, so 15 - 15 + 127 = 127, which
        // is the float 1.0.
        bits = uint32_t(exponent - bias + 127) << 23 | fraction << (23 - fractionBits);
    }
    return std::bit_cast<float>(bits | sign << 31);
}

template <typename Read>
void Unpack(size_t first, size_t step, size_t count, const TSampleScale& s, float* out, size_t outStep, Read read) {
    // Float arithmetic, which is exact for integers of up to 24 bits.
    const float scale = float(s.scale), offset = float(s.offset);
    for (size_t i = 0, at = first; i < count; ++i, at += step) out[i * outStep] = float(read(at)) * scale + offset;
}

// Wide integers and doubles keep their precision through the scaling.
template <typename Read>
void UnpackWide(size_t first, size_t step, size_t count, const TSampleScale& s, float* out, size_t outStep, Read read) {
    // Scaled in double and narrowed only at the end, so 32- and 64-bit values lose precision only
    // once.
    for (size_t i = 0, at = first; i < count; ++i, at += step) out[i * outStep] = float(double(read(at)) * s.scale + s.offset);
}

template <typename Read>
void UnpackFloat(size_t first, size_t step, size_t count, const TSampleScale& s, float* out, size_t outStep, Read read) {
    const float offset = float(s.offset);
    for (size_t i = 0, at = first; i < count; ++i, at += step) {
        const double v = double(read(at));
        // A NaN becomes the offset, the value a sample of 0 gives; infinities pass on scaled.
        out[i * outStep] = std::isnan(v) ? offset : float(v * s.scale + s.offset);
    }
}

// Any width from 1 to 64 bits, most significant bit first.
uint64_t ReadBits(const uint8_t* row, size_t bit, int bits) {
    // Takes the bits a byte at a time, as many as are left in the current byte; e.g. 12 bits from
    // bit 4 take the low 4 bits of one byte and then all 8 of the next.
    uint64_t v = 0;
    size_t byte = bit / 8;
    int skip = int(bit % 8);
    int left = bits;
    while (left > 0) {
        const int take = std::min(8 - skip, left);
        const unsigned part = (unsigned(row[byte]) >> (8 - skip - take)) & ((1u << take) - 1);
        v = v << take | part;
        left -= take;
        skip = 0;
        ++byte;
    }
    return v;
}

} // namespace

bool SampleKindSupported(TSampleKind k) {
    if (k.format == TSampleFormat::Float) return k.bits == 16 || k.bits == 24 || k.bits == 32 || k.bits == 64;
    return k.bits >= 1 && k.bits <= 64;
}

void IntegerRange(TSampleKind k, double& lowest, double& highest) {
    if (k.format == TSampleFormat::Signed) {
        // E.g. 8 bits give -128..127 when signed and 0..255 when unsigned.
        lowest = -std::ldexp(1.0, k.bits - 1);
        highest = std::ldexp(1.0, k.bits - 1) - 1;
    } else {
        lowest = 0;
        highest = std::ldexp(1.0, k.bits) - 1;
    }
}

TSampleScale TSampleScale::Between(double lowest, double highest) {
    // E.g. Between(-128, 127) gives scale 1/255 and offset 128/255, so -128 maps to 0 and 127 to
    // 1.
    const double scale = 1 / (highest - lowest);
    return {scale, -lowest * scale};
}

TSampleScale TSampleScale::Inverted(double lowest, double highest) {
    const double scale = -1 / (highest - lowest);
    // E.g. Inverted(0, 255) gives scale -1/255 and offset 1, so 0 maps to 1 and 255 to 0.
    return {scale, 1 + lowest / (highest - lowest)};
}

float HalfToFloat(uint16_t half) { return WidenFloat(half, 5, 10); }
// The mask keeps the low three bytes, so whatever is in the top byte is ignored.
float Float24ToFloat(uint32_t value) { return WidenFloat(value & 0xFFFFFF, 7, 16); }

void UnpackSamples(const uint8_t* row, size_t first, size_t step, size_t count, TSampleKind kind,
                   const TSampleScale& s, float* out, size_t outStep) {
    const bool isSigned = kind.format == TSampleFormat::Signed;
    if (kind.format == TSampleFormat::Float) {
        switch (kind.bits) {
        case 16: UnpackFloat(first, step, count, s, out, outStep, [&](size_t i) { return HalfToFloat(Load<uint16_t>(row + 2 * i)); }); return;
        case 24: UnpackFloat(first, step, count, s, out, outStep, [&](size_t i) { return Float24ToFloat(Load24(row + 3 * i)); }); return;
        case 32: UnpackFloat(first, step, count, s, out, outStep, [&](size_t i) { return Load<float>(row + 4 * i); }); return;
        case 64: UnpackFloat(first, step, count, s, out, outStep, [&](size_t i) { return Load<double>(row + 8 * i); }); return;
        // Float widths other than 16, 24, 32 and 64 write nothing; SampleKindSupported tells which
        // kinds to pass.
        default: return;
        }
    }
    switch (kind.bits) {
    case 8:
        if (isSigned) Unpack(first, step, count, s, out, outStep, [&](size_t i) { return int8_t(row[i]); });
        else Unpack(first, step, count, s, out, outStep, [&](size_t i) { return row[i]; });
        return;
    case 16:
        if (isSigned) Unpack(first, step, count, s, out, outStep, [&](size_t i) { return Load<int16_t>(row + 2 * i); });
        else Unpack(first, step, count, s, out, outStep, [&](size_t i) { return Load<uint16_t>(row + 2 * i); });
        return;
    case 24:
        // Shifting the 24 bits to the top and arithmetically back sign-extends them; e.g. 0xFFFFFF
        // becomes -1.
        if (isSigned) Unpack(first, step, count, s, out, outStep, [&](size_t i) { return int32_t(Load24(row + 3 * i) << 8) >> 8; });
        else Unpack(first, step, count, s, out, outStep, [&](size_t i) { return Load24(row + 3 * i); });
        return;
    case 32:
        if (isSigned) UnpackWide(first, step, count, s, out, outStep, [&](size_t i) { return Load<int32_t>(row + 4 * i); });
        else UnpackWide(first, step, count, s, out, outStep, [&](size_t i) { return Load<uint32_t>(row + 4 * i); });
        return;
    case 64:
        if (isSigned) UnpackWide(first, step, count, s, out, outStep, [&](size_t i) { return Load<int64_t>(row + 8 * i); });
        else UnpackWide(first, step, count, s, out, outStep, [&](size_t i) { return Load<uint64_t>(row + 8 * i); });
        return;
    default: break;
    }
    const int bits = kind.bits;
    // Reached for packed widths, 1 to 63 except 8, 16, 24 and 32; sample i starts at bit i * bits
    // of the row.
    if (bits < 1 || bits > 64) return;
    if (isSigned) {
        const int spare = 64 - bits;
        UnpackWide(first, step, count, s, out, outStep, [&](size_t i) {
            // Sign-extends as for 24 bits: a 12-bit 0xFFF moved up 52 bits and back gives -1.
            return int64_t(ReadBits(row, i * size_t(bits), bits) << spare) >> spare;
        });
    } else {
        UnpackWide(first, step, count, s, out, outStep, [&](size_t i) { return ReadBits(row, i * size_t(bits), bits); });
    }
}

} // namespace zapic
