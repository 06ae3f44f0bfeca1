/*
 * Converts between packed bitmap rows and 0xAARRGGBB working pixels, one span [x, x + count) at a
 * time. Indexed formats decode through a 256-entry table built by IndexColors and encode through a
 * TColorMatcher. Direct formats pack and unpack their channels inline. A span may start at any
 * pixel, including in mid-byte for 1-bit and 4-bit rows.
 */
#include "platform/pixel_rows.h"

#include <cstring>

namespace zapic {

namespace {
// Widens a channel by repeating its top bits in the low ones, so the full range maps to 0..255: 31
// gives 255 and 16 gives 132 (128 | 4). Expand6 does the same for 6 bits, so 63 gives 255.
inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }
} // namespace

std::vector<TRGBQuad> EffectiveColorTable(const TBitmap& bitmap) {
    if (bitmap.ColorTable().empty() && bitmap.PixelFormat() == TPixelFormat::pf1bit)
        return {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
    return bitmap.ColorTable();
}

std::array<TWorkPixel, 256> IndexColors(const TBitmap& bitmap) {
    std::array<TWorkPixel, 256> lut;
    // Every index starts as opaque black, and table entries beyond 256 are ignored.
    lut.fill(0xFF000000u);
    std::vector<TRGBQuad> table = EffectiveColorTable(bitmap);
    for (size_t i = 0; i < table.size() && i < 256; ++i)
        lut[i] = 0xFF000000u | (uint32_t(table[i].rgbRed) << 16) | (uint32_t(table[i].rgbGreen) << 8) |
                 table[i].rgbBlue;
    return lut;
}

void DecodeIndices(TPixelFormat format, const uint8_t* row, int x, int count, uint8_t* out) {
    switch (format) {
    case TPixelFormat::pf1bit:
        // Bit 7 of each byte is the leftmost pixel: x = 10 reads byte 1 with a shift of 7 - 2 = 5.
        for (int i = 0; i < count; ++i, ++x) out[i] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case TPixelFormat::pf4bit:
        // An even x reads the high nibble.
        for (int i = 0; i < count; ++i, ++x) out[i] = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        break;
    // Any other format is copied at one byte per index.
    default: std::memcpy(out, row + x, size_t(count)); break;
    }
}

void EncodeIndices(TPixelFormat format, uint8_t* row, int x, int count, const uint8_t* in) {
    switch (format) {
    case TPixelFormat::pf1bit:
        for (int i = 0; i < count; ++i, ++x) {
            uint8_t bit = uint8_t(0x80 >> (x & 7));
            // Each byte is read and rewritten, so neighbouring pixels that share it keep their
            // bits. Only the low bit of each index is used.
            if (in[i] & 1) row[x >> 3] |= bit;
            else row[x >> 3] &= uint8_t(~bit);
        }
        break;
    case TPixelFormat::pf4bit:
        for (int i = 0; i < count; ++i, ++x) {
            uint8_t& b = row[x >> 1];
            // Only the low four bits of an index reach the row.
            b = (x & 1) ? uint8_t((b & 0xF0) | (in[i] & 0x0F)) : uint8_t((b & 0x0F) | (in[i] << 4));
        }
        break;
    default: std::memcpy(row + x, in, size_t(count)); break;
    }
}

void DecodeRow(TPixelFormat format, const uint8_t* row, int x, int count, const TWorkPixel* lut,
               TWorkPixel* out) {
    switch (format) {
    case TPixelFormat::pf1bit:
        for (int i = 0; i < count; ++i, ++x) out[i] = lut[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case TPixelFormat::pf4bit:
        for (int i = 0; i < count; ++i, ++x) out[i] = lut[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
        break;
    case TPixelFormat::pf8bit:
        row += x;
        for (int i = 0; i < count; ++i) out[i] = lut[row[i]];
        break;
    case TPixelFormat::pf15bit:
        row += 2 * x;
        for (int i = 0; i < count; ++i) {
            // Pixels are little-endian 16-bit words; for 15-bit rows the top bit is ignored.
            uint32_t v = uint32_t(row[2 * i] | (row[2 * i + 1] << 8));
            out[i] = 0xFF000000u | (uint32_t(Expand5((v >> 10) & 31)) << 16) |
                     (uint32_t(Expand5((v >> 5) & 31)) << 8) | Expand5(v & 31);
        }
        break;
    case TPixelFormat::pf16bit:
        row += 2 * x;
        for (int i = 0; i < count; ++i) {
            uint32_t v = uint32_t(row[2 * i] | (row[2 * i + 1] << 8));
            out[i] = 0xFF000000u | (uint32_t(Expand5((v >> 11) & 31)) << 16) |
                     (uint32_t(Expand6((v >> 5) & 63)) << 8) | Expand5(v & 31);
        }
        break;
    // These are copied as stored, alpha included, while every other format comes out with alpha
    // 0xFF.
    case TPixelFormat::pf32bit: std::memcpy(out, row + 4 * size_t(x), size_t(count) * 4); break;
    default:
        row += 3 * x;
        for (int i = 0; i < count; ++i, row += 3)
            out[i] = 0xFF000000u | (uint32_t(row[2]) << 16) | (uint32_t(row[1]) << 8) | row[0];
        break;
    }
}

void EncodeRow(TPixelFormat format, uint8_t* row, int x, int count, const TWorkPixel* in,
               TColorMatcher* matcher) {
    switch (format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        // Indices are matched into a 256-pixel stack buffer and written a chunk at a time. Without
        // a matcher every pixel becomes index 0.
        uint8_t buffer[256];
        for (int done = 0; done < count;) {
            int n = std::min(count - done, 256);
            for (int i = 0; i < n; ++i) buffer[i] = matcher ? matcher->Index(in[done + i]) : 0;
            EncodeIndices(format, row, x + done, n, buffer);
            done += n;
        }
        break;
    }
    case TPixelFormat::pf15bit:
        row += 2 * x;
        for (int i = 0; i < count; ++i) {
            uint32_t p = in[i];
            // Keeps the top five bits of each channel: pure red 0xFFFF0000 gives 0x7C00, stored as
            // bytes 0x00, 0x7C. The low bits and alpha are dropped.
            uint32_t v = ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
            row[2 * i] = uint8_t(v);
            row[2 * i + 1] = uint8_t(v >> 8);
        }
        break;
    case TPixelFormat::pf16bit:
        row += 2 * x;
        for (int i = 0; i < count; ++i) {
            uint32_t p = in[i];
            // Works the same way, with six bits of green in 5-6-5 order.
            uint32_t v = ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
            row[2 * i] = uint8_t(v);
            row[2 * i + 1] = uint8_t(v >> 8);
        }
        break;
    // Alpha is written as given.
    case TPixelFormat::pf32bit: std::memcpy(row + 4 * size_t(x), in, size_t(count) * 4); break;
    default:
        row += 3 * x;
        for (int i = 0; i < count; ++i, row += 3) {
            uint32_t p = in[i];
            row[0] = uint8_t(p);
            row[1] = uint8_t(p >> 8);
            row[2] = uint8_t(p >> 16);
        }
        break;
    }
}

} // namespace zapic
