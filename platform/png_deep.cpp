/*
 * Reads 16-bit-per-channel PNG rows through libpng and passes each one to a TDeepRGBConverter,
 * which writes the bitmap's scan line. Beforehand, ReadPNGColourChunks scans the raw file bytes
 * for colour and brightness chunks. Read takes that result and any ICC profile, sets up libpng's
 * transforms and converts row by row. An interlaced image is buffered whole before conversion.
 */
#include "platform/png_deep.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/deep_rgb.h"

namespace zapic {

namespace {
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
} // namespace

TPNGColourChunks ReadPNGColourChunks(const uint8_t* data, size_t size) {
    TPNGColourChunks c;
    double cll = 0, mastering = 0;
    // The scan starts after the 8-byte file signature, and each chunk spans its length plus 12
    // bytes of length, type and CRC. The size check keeps size - 12 from wrapping.
    for (size_t at = 8; size >= 12 && at <= size - 12;) {
        const uint32_t length = BE32(data + at);
        if (length > size - at - 12) {
            // A chunk that runs past the data marks the file as cut short, unless it is IDAT.
            c.cutShort = std::memcmp(data + at + 4, "IDAT", 4) != 0;
            break;
        }
        const uint8_t* type = data + at + 4;
        const uint8_t* body = data + at + 8;
        // Only chunks ahead of the first IDAT or IEND are read.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "cICP", 4) == 0 && length == 4 && body[2] == 0) {
            // Matrix coefficients 0 (RGB) are the only ones PNG allows.
            c.cicp = true;
            c.primaries = body[0], c.transfer = body[1];
            c.fullRange = body[3] != 0;
        } else if (std::memcmp(type, "cLLi", 4) == 0 && length == 8) {
            // The first value divided by 10000: 10000000 gives 1000.
            cll = BE32(body) / 10000.0;
        } else if (std::memcmp(type, "mDCv", 4) == 0 && length == 24) {
            mastering = BE32(body + 16) / 10000.0;
        }
        at += size_t(length) + 12;
    }
    // A positive cLLi value wins; otherwise the mDCv value is used, and 0 when neither chunk is
    // present.
    c.peakNits = cll > 0 ? cll : mastering;
    return c;
}

TDeepPNGReader::TDeepPNGReader() = default;
TDeepPNGReader::~TDeepPNGReader() = default;

void TDeepPNGReader::Read(png_structp png, png_infop info, const TPNGColourChunks& chunks, const std::vector<uint8_t>& icc,
                          TBitmap& out) {
    png_set_expand(png);
    png_set_expand_16(png);
    png_set_gray_to_rgb(png);
    // libpng delivers 16-bit samples big-endian; swapping them on little-endian hosts lets rows be
    // read as uint16_t.
    if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t channels = png_get_channels(png, info);
    const bool alpha = channels == 4;
    // png_error does not return, so the code below only ever sees 3 or 4 channels of 16 bits, with
    // alpha exactly when the bitmap is pf32bit.
    if ((channels != 3 && channels != 4) || png_get_bit_depth(png, info) != 16 ||
        alpha != (out.PixelFormat() == TPixelFormat::pf32bit))
        png_error(png, "unexpected pixel layout");

    {
        TSampleColours colours;
        // cICP signalling takes precedence; the ICC profile is used only when it is absent.
        if (chunks.cicp) {
            colours.primaries = chunks.primaries, colours.transfer = chunks.transfer;
            colours.peakNits = chunks.peakNits;
        } else {
            colours.icc = icc;
        }
        converter_ = std::make_unique<TDeepRGBConverter>(colours, alpha, false, out.Width());
    }
    const int height = out.Height();
    const size_t rowWords = size_t(out.Width()) * channels;
    // Narrow range: 16-bit black at 16 x 256, white at 235 x 256 (there is no chroma in RGB).
    const bool narrow = !chunks.fullRange;
    auto convert = [&](uint16_t* row, int y) {
        if (narrow)
            for (size_t i = 0; i < rowWords; ++i)
                if (!alpha || i % 4 != 3) row[i] = uint16_t(std::clamp((int(row[i]) - 4096) * 65535 / (219 * 256), 0, 65535));
        converter_->ConvertRow(row, out.ScanLine(y));
    };
    // For a non-interlaced image, one row buffer is reused for every line.
    if (passes == 1) {
        rows_.resize(rowWords);
        for (int y = 0; y < height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(rows_.data()), nullptr);
            convert(rows_.data(), y);
        }
        return;
    }
    // Interlaced images fill their rows across several passes, so the whole image is buffered
    // before any row is converted.
    rows_.resize(rowWords * size_t(height));
    pointers_.resize(size_t(height));
    for (int y = 0; y < height; ++y) pointers_[size_t(y)] = reinterpret_cast<png_bytep>(rows_.data() + rowWords * size_t(y));
    png_read_image(png, pointers_.data());
    for (int y = 0; y < height; ++y) convert(rows_.data() + rowWords * size_t(y), y);
}

} // namespace zapic
