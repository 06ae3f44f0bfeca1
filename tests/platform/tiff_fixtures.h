#pragma once
// TIFF files made with libtiff's own writer for the tests: any sample width and kind, strips or
// tiles, one plane or separate planes, predictors, alpha, profiles and several pages.
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <tiffio.h>

#include "picture_test_util.h"
#include "platform/stream.h"

namespace zapic::testing_util {

struct TiffPage {
    int width = 13, height = 7;
    int samples = 3, bits = 8;
    int sampleFormat = SAMPLEFORMAT_UINT;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    int predictor = 0;
    bool separatePlanes = false;
    bool tiled = false;
    int tileSize = 16;
    int rowsPerStrip = 3;
    // The kind of the first extra sample (the last sample), or -1 for no ExtraSamples tag.
    int extraSample = -1;
    int orientation = 0;
    bool bigEndian = false; // of the whole file: the first page decides
    double sMin = NAN, sMax = NAN; // SMinSampleValue, SMaxSampleValue when set
    std::vector<uint8_t> icc;
    std::vector<uint16_t> palette; // 3 * 2^bits entries, red then green then blue
    // The stored value of sample c of pixel (x, y): an integer (two's complement for signed
    // kinds) or a floating-point number.
    std::function<double(int x, int y, int c)> sample;
};

// IEEE half of a float that a half holds exactly (or the nearest normal one, truncated).
inline uint16_t FloatToHalf(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint16_t sign = uint16_t(bits >> 16 & 0x8000);
    if (f == 0) return sign;
    if (std::isinf(f)) return sign | 0x7C00;
    const int exponent = int(bits >> 23 & 0xFF) - 127 + 15;
    if (exponent <= 0) { // subnormal half
        const uint32_t mantissa = (bits & 0x7FFFFF) | 0x800000;
        return sign | uint16_t(mantissa >> (14 - exponent));
    }
    return sign | uint16_t(exponent << 10) | uint16_t((bits >> 13) & 0x3FF);
}

// The 24-bit float (1 sign, 7 exponent bits biased by 63, 16 fraction bits) of a float it holds.
inline uint32_t FloatToFloat24(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t sign = bits >> 31;
    if (f == 0) return sign << 23;
    const int exponent = int(bits >> 23 & 0xFF) - 127 + 63;
    return sign << 23 | uint32_t(exponent) << 16 | ((bits >> 7) & 0xFFFF);
}

// Samples [first, first + count) of every pixel of row y, packed as libtiff expects them from
// the caller: whole native words for 16, 24, 32 and 64 bits, otherwise most significant bit
// first.
inline std::vector<uint8_t> PackTiffRow(const TiffPage& p, int y, int first, int count, int x0 = 0, int width = -1) {
    if (width < 0) width = p.width;
    std::vector<uint8_t> bytes((size_t(width) * size_t(count) * size_t(p.bits) + 7) / 8 + 8);
    size_t bit = 0;
    for (int x = x0; x < x0 + width; ++x)
        for (int c = first; c < first + count; ++c, bit += size_t(p.bits)) {
            const double v = x < p.width ? p.sample(x, y, c) : 0;
            uint8_t* at = &bytes[bit / 8];
            if (p.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                if (p.bits == 16) {
                    const uint16_t h = FloatToHalf(float(v));
                    std::memcpy(at, &h, 2);
                } else if (p.bits == 24) {
                    const uint32_t w = FloatToFloat24(float(v));
                    if constexpr (std::endian::native == std::endian::little) std::memcpy(at, &w, 3);
                    else std::memcpy(at, reinterpret_cast<const uint8_t*>(&w) + 1, 3);
                } else if (p.bits == 32) {
                    const float f = float(v);
                    std::memcpy(at, &f, 4);
                } else {
                    std::memcpy(at, &v, 8);
                }
                continue;
            }
            // Integers: the two's complement bits of the value.
            const uint64_t word = v < 0 ? uint64_t(int64_t(v)) : uint64_t(v);
            switch (p.bits) {
            case 16: { const uint16_t w = uint16_t(word); std::memcpy(at, &w, 2); break; }
            case 24: {
                const uint32_t w = uint32_t(word);
                if constexpr (std::endian::native == std::endian::little) std::memcpy(at, &w, 3);
                else std::memcpy(at, reinterpret_cast<const uint8_t*>(&w) + 1, 3);
                break;
            }
            case 32: { const uint32_t w = uint32_t(word); std::memcpy(at, &w, 4); break; }
            case 64: std::memcpy(at, &word, 8); break;
            default:
                for (int b = 0; b < p.bits; ++b)
                    if (word >> (p.bits - 1 - b) & 1) bytes[(bit + size_t(b)) / 8] |= uint8_t(0x80 >> ((bit + size_t(b)) % 8));
            }
        }
    return bytes;
}

// Files made with libtiff's own writer, one page after the other.
inline std::vector<uint8_t> WriteTIFF(const std::vector<TiffPage>& pages, const std::string& name = "fixture.tif") {
    std::string path = TempPath(name);
    TIFF* tif = TIFFOpen(path.c_str(), pages.at(0).bigEndian ? "wb" : "wl");
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        if (p.predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        if (p.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
        if (p.extraSample >= 0) {
            uint16_t extra = uint16_t(p.extraSample);
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (p.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        if (p.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
        if (!std::isnan(p.sMin)) TIFFSetField(tif, TIFFTAG_SMINSAMPLEVALUE, p.sMin);
        if (!std::isnan(p.sMax)) TIFFSetField(tif, TIFFTAG_SMAXSAMPLEVALUE, p.sMax);
        if (!p.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(p.icc.size()), p.icc.data());
        if (!p.palette.empty()) {
            const size_t n = p.palette.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, p.palette.data(), p.palette.data() + n, p.palette.data() + 2 * n);
        }
        if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        const int planes = p.separatePlanes ? p.samples : 1;
        const int perPlane = p.separatePlanes ? 1 : p.samples;
        if (p.tiled) {
            const int tile = p.tileSize;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
            const size_t rowBytes = (size_t(tile) * size_t(perPlane) * size_t(p.bits) + 7) / 8;
            for (int plane = 0; plane < planes; ++plane)
                for (int ty = 0; ty < p.height; ty += tile)
                    for (int tx = 0; tx < p.width; tx += tile) {
                        std::vector<uint8_t> buffer(rowBytes * size_t(tile));
                        for (int y = ty; y < std::min(ty + tile, p.height); ++y) {
                            std::vector<uint8_t> r = PackTiffRow(p, y, plane * perPlane, perPlane, tx, tile);
                            std::memcpy(&buffer[size_t(y - ty) * rowBytes], r.data(), rowBytes);
                        }
                        TIFFWriteTile(tif, buffer.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane));
                    }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.compression == COMPRESSION_JPEG ? 16 : p.rowsPerStrip);
            for (int plane = 0; plane < planes; ++plane)
                for (int y = 0; y < p.height; ++y) {
                    std::vector<uint8_t> r = PackTiffRow(p, y, plane * perPlane, perPlane);
                    TIFFWriteScanline(tif, r.data(), uint32_t(y), uint16_t(plane));
                }
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ReadWholeFile(path);
}

} // namespace zapic::testing_util
