/*
 * Reads and writes Windows BMP files for TBitmap. ReadBMP parses the 14-byte file header and an
 * info header of one of the known sizes, collects bit masks and a colour table, and checks the
 * size against the limits. It then fills a bitmap along one of four paths: run-length data, 2-bit
 * pixels, rows copied byte for byte, or pixels split by bit masks; PNG or JPEG payloads go to the
 * picture registry instead. Offsets in the file count from the stream's starting position, and the
 * stream is left just after the pixel data used. WriteBMP always writes a 40-byte header and
 * bottom-up rows.
 */
#include "platform/bmp_codec.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/pixel_rows.h"
#include "platform/stream.h"

namespace zapic {

namespace {

// The compression codes of the info header. The OS/2 values are the plain codes with bit 16 set,
// so they never collide with the Windows meanings of 3 and 4.
enum : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
    // OS/2 2.x gives 3 and 4 other meanings; they are read into these numbers.
    OS2_HUFFMAN1D = 0x10003,
    OS2_RLE24 = 0x10004,
};
// The file header is 14 bytes: "BM", the file size, two reserved words, and the pixel data offset
// at byte 10.
constexpr int kFileHeaderSize = 14;

// Little-endian readers and writers, the byte order of every BMP field.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Every fault found in the file goes through here, so callers see one exception type with one
// message prefix.
[[noreturn]] void Fail(const std::string& why) { throw EInvalidGraphic("Bitmap image is not valid: " + why); }

// Reads exactly count bytes or fails as a truncated file.
void ReadExact(TStream& stream, void* buffer, int64_t count) {
    if (count > 0 && stream.Read(buffer, count) != count) Fail("the file is truncated");
}

// One colour channel of a BI_BITFIELDS pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    uint8_t scale[256] = {};

    // Example: the 5-5-5 red mask 0x7C00 gives shift 10 and 5 bits; value 31 is repeated to 1023
    // over 10 bits, then shifted right by 2 to 255, and 16 becomes 528 >> 2 = 132. Channels of 8
    // bits or more keep their top 8 bits.
    explicit Channel(uint32_t m) : mask(m) {
        if (!mask) return;
        shift = std::countr_zero(mask);
        bits = std::bit_width(mask >> shift);
        if (bits < 8) {
            // Bit replication, as every decoder widens: the top value becomes 255.
            for (uint32_t v = 0; v < (1u << bits); ++v) {
                uint32_t wide = 0;
                for (int filled = 0; filled < 8; filled += bits) wide = (wide << bits) | v;
                // The shift drops the bits beyond 8 from the whole repetitions: for 3 bits the
                // 9-bit repeat is shifted by 1, for 5 bits the 10-bit one by 2.
                scale[v] = uint8_t(wide >> (((8 + bits - 1) / bits) * bits - 8));
            }
        }
    }
    uint8_t operator()(uint32_t pixel) const {
        // A zero mask, such as an absent alpha mask, reads as 0.
        if (!mask) return 0;
        uint32_t v = (pixel & mask) >> shift;
        return bits >= 8 ? uint8_t(v >> (bits - 8)) : scale[v];
    }
};

struct Header {
    int64_t width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    bool core = false;
};

// Chooses the bitmap format that will hold the file's pixels; 2-bit pixels have no format of their
// own and are spread into 4-bit nibbles.
TPixelFormat FormatFor(const Header& h) {
    switch (h.bits) {
    case 1: return TPixelFormat::pf1bit;
    case 2: // no bitmap format of its own
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16:
        // 16-bit BI_RGB pixels are 5-5-5; bit-field pixels with masks other than 5-5-5 or 5-6-5
        // are widened to 24 bits.
        if (h.compression == BI_RGB) return TPixelFormat::pf15bit;
        if (h.masks[0] == 0x7C00 && h.masks[1] == 0x03E0 && h.masks[2] == 0x001F) return TPixelFormat::pf15bit;
        if (h.masks[0] == 0xF800 && h.masks[1] == 0x07E0 && h.masks[2] == 0x001F) return TPixelFormat::pf16bit;
        return TPixelFormat::pf24bit;
    case 24: return TPixelFormat::pf24bit;
    // Reached by 32-bit files only, as ReadBMP has already refused other depths and sent PNG or
    // JPEG payloads elsewhere.
    default: return TPixelFormat::pf32bit;
    }
}

// Whether the file's rows are the bitmap's rows byte for byte.
bool IsRawLayout(const Header& h, TPixelFormat format) {
    // Every BI_RGB depth except 2 matches a bitmap format's layout, including 16 bits as 5-5-5.
    if (h.compression == BI_RGB) return h.bits != 2;
    if (h.compression != BI_BITFIELDS && h.compression != BI_ALPHABITFIELDS) return false;
    // 16-bit masks are raw exactly when FormatFor found 5-5-5 or 5-6-5.
    if (h.bits == 16) return format != TPixelFormat::pf24bit;
    // 32-bit masks are raw only in the blue, green, red byte order of pf32bit, with either no
    // alpha mask or one on the top byte.
    return h.masks[0] == 0x00FF0000 && h.masks[1] == 0x0000FF00 && h.masks[2] == 0x000000FF &&
           (h.masks[3] == 0 || h.masks[3] == 0xFF000000);
}

// Runs fill the rows in file order, with line counting from the first row stored. put drops any
// pixel past the row's end or past the last row, so overlong runs are clipped instead of written
// out of bounds.
void DecodeRLE(const std::vector<uint8_t>& data, const Header& h, TBitmap& out, size_t& consumed) {
    const bool rle8 = h.compression == BI_RLE8, rle24 = h.compression == OS2_RLE24;
    const int64_t width = h.width, height = h.height;
    int64_t x = 0, line = 0; // line counts rows in file order
    size_t pos = 0;
    const size_t n = data.size();
    auto rowFor = [&](int64_t l) { return h.topDown ? int(l) : int(height - 1 - l); };
    auto put = [&](int64_t column, uint32_t value) {
        if (column >= width || line >= height) return;
        uint8_t* row = out.ScanLine(rowFor(line));
        if (rle24) {
            uint8_t* p = row + 3 * column;
            p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16);
        } else if (rle8) {
            row[column] = value;
        } else {
            uint8_t& b = row[column >> 1];
            b = (column & 1) ? uint8_t((b & 0xF0) | value) : uint8_t((b & 0x0F) | (value << 4));
        }
    };
    for (;;) {
        if (pos + 2 > n) {
            // A file may stop after its last row without the end-of-bitmap marker.
            if (line >= height) break; // every row was given; only the end marker is missing
            Fail("the compressed pixel data is truncated");
        }
        uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0 && rle24) {
            // A run of one colour: count, then blue, green, red.
            if (pos + 2 > n) Fail("the compressed pixel data is truncated");
            const uint32_t bgr = uint32_t(value) | (uint32_t(data[pos]) << 8) | (uint32_t(data[pos + 1]) << 16);
            pos += 2;
            for (int k = 0; k < count; ++k) put(x + k, bgr);
            x = std::min<int64_t>(x + count, width);
        } else if (count > 0) {
            if (rle8) {
                for (int k = 0; k < count; ++k) put(x + k, value);
            } else {
                // An RLE4 run alternates the byte's two nibbles, high first: a count of 5 with
                // 0x12 gives 1, 2, 1, 2, 1.
                for (int k = 0; k < count; ++k) put(x + k, (k & 1) ? (value & 0x0F) : (value >> 4));
            }
            x = std::min<int64_t>(x + count, width);
        } else if (value == 0) {
            // Escape 0 ends the line: the next pixels start the following row at column 0.
            x = 0;
            ++line;
        } else if (value == 1) {
            // Escape 1 ends the bitmap.
            break;
        } else if (value == 2) {
            // Escape 2 jumps right and down by the next two bytes; landing exactly on the row
            // after the last is allowed, anything further is not.
            if (pos + 2 > n) Fail("the compressed pixel data is truncated");
            x = std::min<int64_t>(x + data[pos], width);
            line += data[pos + 1];
            pos += 2;
            if (line > height) Fail("a compressed-data jump leaves the picture");
        } else {
            // Escape 3 and up is an absolute run of `value` pixels, padded to an even byte count:
            // 5 pixels of RLE4 take 3 bytes, padded to 4.
            size_t bytes = rle24 ? 3 * size_t(value) : rle8 ? value : (size_t(value) + 1) / 2;
            size_t padded = (bytes + 1) & ~size_t(1);
            if (pos + bytes > n) Fail("the compressed pixel data is truncated");
            for (int k = 0; k < value; ++k) {
                const uint8_t* at = &data[pos];
                uint32_t v = rle24 ? uint32_t(at[3 * k]) | (uint32_t(at[3 * k + 1]) << 8) | (uint32_t(at[3 * k + 2]) << 16)
                             : rle8 ? at[k]
                                    : ((k & 1) ? (at[k / 2] & 0x0F) : (at[k / 2] >> 4));
                put(x + k, v);
            }
            x = std::min<int64_t>(x + value, width);
            // The padding byte may be missing at the very end of the data.
            pos = std::min(pos + padded, n);
        }
    }
    // Counts the bytes read up to and including the end marker, so the caller can place the stream
    // right after them.
    consumed = pos;
}

// A bitmap whose pixel data is a whole PNG or JPEG file: that file decoded by whatever format
// the picture registry has for it, chosen by its first bytes.
TBitmap ReadEmbedded(TStream& stream, int64_t start, int64_t available, int64_t pixelOffset, const Header& h,
                     int64_t maxPixelBytes) {
    // Checked as 24-bit pixels before any byte is read, since the embedded picture's own format is
    // not known yet.
    if (DIBRowBytes(h.width, 24) * h.height > std::min(maxPixelBytes, TBitmapLimits::MaxPixelBytes))
        Fail("the picture is too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + ")");
    int64_t size = available - pixelOffset;
    // sizeImage only shortens the read; a larger value is ignored, and everything up to the end of
    // the stream is taken.
    if (h.sizeImage > 0 && h.sizeImage < size) size = h.sizeImage;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.SetPosition(start + pixelOffset);
    ReadExact(stream, bytes.data(), size);

    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::string extension;
    // The payload's signature, not the header's compression code, chooses the reader.
    if (size >= 8 && std::memcmp(bytes.data(), png, 8) == 0) extension = "png";
    else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) extension = "jpg";
    else Fail("the embedded picture is neither PNG nor JPEG");
    const TFileFormat* format = TPicture::FindFileFormat(extension);
    if (!format) Fail("no reader for the embedded " + extension + " picture");

    std::unique_ptr<TGraphic> graphic = format->create();
    TMemoryStream embedded(std::move(bytes));
    TBitmap out;
    try {
        graphic->LoadFromStream(embedded);
        // Assign turns whatever graphic the reader produced into a bitmap, by a direct copy or by
        // drawing it on white.
        out.Assign(*graphic);
    } catch (const EInvalidGraphic& e) {
        Fail(std::string("the embedded picture: ") + e.what());
    }
    // The payload must have exactly the size the BMP header states.
    if (out.Width() != h.width || out.Height() != h.height)
        Fail("the embedded picture is " + std::to_string(out.Width()) + " x " + std::to_string(out.Height()) +
             " pixels, not " + std::to_string(h.width) + " x " + std::to_string(h.height));
    stream.SetPosition(start + pixelOffset + size);
    return out;
}

} // namespace

TBitmap ReadBMP(TStream& stream, int64_t maxPixelBytes) {
    // All offsets in the file count from here, so a BMP further along a stream reads the same as
    // one at its start.
    const int64_t start = stream.Position();
    const int64_t available = stream.Size() - start;

    uint8_t fileHeader[kFileHeaderSize];
    ReadExact(stream, fileHeader, kFileHeaderSize);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Fail("the file does not start with \"BM\"");
    const int64_t pixelOffset = U32(fileHeader + 10);

    // Big enough for the largest header, 124 bytes; fields a shorter header lacks stay zero.
    uint8_t info[124] = {};
    ReadExact(stream, info, 4);
    const uint32_t headerSize = U32(info);
    // 16 and 64: OS/2 2.x, the first fields as in the 40-byte header (the short one stops after
    // the bit count).
    if (headerSize != 12 && headerSize != 16 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 64 && headerSize != 108 && headerSize != 124)
        Fail("unknown header size " + std::to_string(headerSize));
    ReadExact(stream, info + 4, headerSize - 4);

    Header h;
    // The 12-byte core header has 16-bit unsigned sizes and no compression or colour-count fields.
    if (headerSize == 12) {
        h.core = true;
        h.width = U16(info + 4);
        h.height = U16(info + 6);
        h.bits = U16(info + 10);
    } else {
        // Later headers have signed sizes; a negative height marks rows stored top-down.
        h.width = int32_t(U32(info + 4));
        h.height = int32_t(U32(info + 8));
        h.bits = U16(info + 14);
        h.compression = U32(info + 16);
        h.sizeImage = U32(info + 20);
        h.colorsUsed = U32(info + 32);
        // In a 64-byte OS/2 header, 3 and 4 have the OS/2 meanings, so they are moved to the OS/2
        // codes.
        if (headerSize == 64 && (h.compression == 3 || h.compression == 4)) h.compression |= 0x10000;
    }
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    // A zero or negative width, or a zero height, is refused here, after a negative height has
    // been made positive.
    if (h.width <= 0 || h.height <= 0)
        Fail("the picture is " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels");
    if (h.width > TBitmapLimits::MaxDimension || h.height > TBitmapLimits::MaxDimension)
        Fail("the picture is too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + ")");

    // Only the depths each compression can carry pass; OS/2 Huffman 1D falls to the default and is
    // refused.
    switch (h.compression) {
    case BI_RGB:
        if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
            Fail(std::to_string(h.bits) + " bits per pixel are not supported");
        break;
    case BI_JPEG:
    case BI_PNG: break;
    case OS2_RLE24:
        if (h.bits != 24) Fail("RLE24 compression needs 24 bits per pixel");
        break;
    case BI_RLE8:
        if (h.bits != 8) Fail("RLE8 compression needs 8 bits per pixel");
        break;
    case BI_RLE4:
        if (h.bits != 4) Fail("RLE4 compression needs 4 bits per pixel");
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (h.bits != 16 && h.bits != 32) Fail("bit-field pixels must have 16 or 32 bits");
        break;
    default: Fail("compression " + std::to_string(h.compression & 0xFFFF) + " is not supported");
    }

    // The masks or the colour table start right after the info header.
    int64_t tableStart = kFileHeaderSize + headerSize;
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        int count = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
        // Headers of 52 bytes and more carry the masks themselves from byte 40: red, green and
        // blue, plus alpha from 56 bytes on. Shorter headers are followed by 3 masks, or 4 with
        // BI_ALPHABITFIELDS, which push the table start along.
        if (headerSize >= 52) {
            for (int i = 0; i < 4 && 40 + 4 * i + 4 <= int(headerSize); ++i) h.masks[i] = U32(info + 40 + 4 * i);
        } else {
            uint8_t masks[16];
            ReadExact(stream, masks, 4 * count);
            for (int i = 0; i < count; ++i) h.masks[i] = U32(masks + 4 * i);
            tableStart += 4 * count;
        }
        if (!h.masks[0] && !h.masks[1] && !h.masks[2]) Fail("the colour masks are empty");
    }
    // The pixels may not begin inside the headers or masks, nor past the end of the stream.
    if (pixelOffset < tableStart || pixelOffset > available)
        Fail("the pixel data offset " + std::to_string(pixelOffset) + " is out of place");
    if (h.compression == BI_JPEG || h.compression == BI_PNG)
        return ReadEmbedded(stream, start, available, pixelOffset, h, maxPixelBytes);

    const TPixelFormat format = FormatFor(h);
    const int outBits = BitsPerPixel(format);
    // Checked in the bitmap's own format, so 2-bit files count as 4 bits per pixel, and bit-field
    // files widened to 24 bits count 3 bytes per pixel.
    if (DIBRowBytes(h.width, outBits) * h.height > std::min(maxPixelBytes, TBitmapLimits::MaxPixelBytes))
        Fail("the picture is too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + ")");

    // The colour table: as many entries as announced, but never more than fit before the pixels.
    std::vector<TRGBQuad> table;
    // Example: 8 bits, colorsUsed 16 and 1024 bytes between the table start and the pixels give 16
    // entries; with colorsUsed 0 and only 40 bytes of room, 10. Core headers store 3-byte entries
    // and ignore colorsUsed.
    if (h.bits <= 8) {
        const int entrySize = h.core ? 3 : 4;
        int64_t count = int64_t(1) << h.bits;
        if (!h.core && h.colorsUsed > 0) count = std::min<int64_t>(count, h.colorsUsed);
        count = std::min<int64_t>(count, (pixelOffset - tableStart) / entrySize);
        std::vector<uint8_t> raw(static_cast<size_t>(count * entrySize));
        ReadExact(stream, raw.data(), int64_t(raw.size()));
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* e = raw.data() + i * entrySize;
            // Entries are stored blue, green, red, the order of TRGBQuad, so the bytes are taken
            // as they are.
            table.push_back({e[0], e[1], e[2], 0});
        }
        // A file with no table gets a grey ramp at 2 bits and the platform default otherwise.
        if (table.empty())
            table = h.bits == 2 ? std::vector<TRGBQuad>{{0, 0, 0, 0}, {0x55, 0x55, 0x55, 0}, {0xAA, 0xAA, 0xAA, 0},
                                                        {0xFF, 0xFF, 0xFF, 0}}
                                : DefaultColorTable(h.bits);
    }

    const int64_t dataBytes = available - pixelOffset;
    const int64_t fileRowBytes = DIBRowBytes(h.width, h.bits);
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4 || h.compression == OS2_RLE24;
    if (!rle) {
        // The last row may stop right after its last pixel.
        int64_t needed = fileRowBytes * (h.height - 1) + (h.width * h.bits + 7) / 8;
        if (dataBytes < needed) Fail("the file is truncated");
    } else if (dataBytes < 2) {
        Fail("the compressed pixel data is truncated");
    }

    TBitmap out(int(h.width), int(h.height), format);
    if (h.bits <= 8) out.SetColorTable(std::move(table));
    stream.SetPosition(start + pixelOffset);
    int64_t consumed = 0;

    if (rle) {
        int64_t size = dataBytes;
        if (h.sizeImage >= 2 && h.sizeImage < size) size = h.sizeImage;
        // Even a run per pixel and an end of line per row need no more than this.
        size = std::min(size, (h.bits == 24 ? 4 : 2) * h.width * h.height + 4 * h.height + 16);
        std::vector<uint8_t> data(static_cast<size_t>(size));
        ReadExact(stream, data.data(), size);
        size_t used = 0;
        DecodeRLE(data, h, out, used);
        consumed = int64_t(used);
    } else if (h.bits == 2) {
        std::vector<uint8_t> raw(static_cast<size_t>(fileRowBytes));
        const int64_t total = std::min(fileRowBytes * h.height, dataBytes);
        // Each row is read whole, except that the last may be short; each 2-bit index, most
        // significant pair first, is then moved into its 4-bit nibble of the zeroed row.
        for (int64_t l = 0; l < h.height; ++l) {
            ReadExact(stream, raw.data(), std::min(fileRowBytes, total - l * fileRowBytes));
            uint8_t* row = out.ScanLine(h.topDown ? int(l) : int(h.height - 1 - l));
            for (int64_t x = 0; x < h.width; ++x) {
                const uint8_t index = (raw[size_t(x >> 2)] >> (6 - 2 * (x & 3))) & 3;
                row[x >> 1] |= (x & 1) ? index : uint8_t(index << 4);
            }
        }
        consumed = total;
    } else if (IsRawLayout(h, format)) {
        const int64_t total = std::min(fileRowBytes * h.height, dataBytes);
        if (!h.topDown) {
            // A bottom-up file has the same row order and padding as the pixel block, so it is
            // read in one piece.
            ReadExact(stream, out.Bits(), total);
        } else {
            // Top-down files are read row by row into the reversed rows; a short last row reads
            // only what is there.
            for (int y = 0; y < h.height; ++y)
                ReadExact(stream, out.ScanLine(y), std::min(fileRowBytes, total - y * fileRowBytes));
        }
        consumed = total;
    } else {
        const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
        std::vector<uint8_t> raw(static_cast<size_t>(fileRowBytes));
        std::vector<TWorkPixel> line(static_cast<size_t>(h.width));
        const int64_t total = std::min(fileRowBytes * h.height, dataBytes);
        for (int64_t l = 0; l < h.height; ++l) {
            ReadExact(stream, raw.data(), std::min(fileRowBytes, total - l * fileRowBytes));
            for (int64_t x = 0; x < h.width; ++x) {
                uint32_t v = h.bits == 16 ? U16(&raw[size_t(2 * x)]) : U32(&raw[size_t(4 * x)]);
                // Without an alpha mask every pixel is opaque.
                uint32_t a = h.masks[3] ? alpha(v) : 0xFF;
                line[size_t(x)] = (a << 24) | (uint32_t(red(v)) << 16) | (uint32_t(green(v)) << 8) | blue(v);
            }
            int row = h.topDown ? int(l) : int(h.height - 1 - l);
            // No matcher is needed: FormatFor picks only direct formats on this path.
            EncodeRow(format, out.ScanLine(row), 0, int(h.width), line.data(), nullptr);
        }
        consumed = total;
    }
    // Leaves the stream at the end of the pixel data used, not at the end of the stream.
    stream.SetPosition(start + pixelOffset + consumed);
    return out;
}

// Writes the bitmap in its own pixel format, which the reader maps back to the same format. 5-5-5
// goes as plain 16-bit BI_RGB, which the reader takes as 5-5-5, while 5-6-5 needs BI_BITFIELDS
// with its three masks.
void WriteBMP(TStream& stream, const TBitmap& bitmap) {
    if (bitmap.Empty()) throw EInvalidGraphicOperation("Cannot save an empty bitmap");
    const TPixelFormat format = bitmap.PixelFormat();
    const int bits = BitsPerPixel(format);
    std::vector<TRGBQuad> table;
    if (IsIndexed(format)) {
        // Indexed bitmaps write the table their pixels are read with: the default when it is
        // empty, and never more entries than the depth can index.
        table = EffectiveColorTable(bitmap);
        if (table.empty()) table = DefaultColorTable(bits);
        if (table.size() > (size_t(1) << bits)) table.resize(size_t(1) << bits);
    }
    const bool masks = format == TPixelFormat::pf16bit;
    const uint32_t pixelBytes = uint32_t(bitmap.RowBytes()) * uint32_t(bitmap.Height());
    // Pixels follow the 14-byte file header, the 40-byte info header, the 12 bytes of masks if
    // any, and 4 bytes per table entry; a 256-colour bitmap starts its pixels at 1078.
    const uint32_t offset = kFileHeaderSize + 40 + (masks ? 12 : 0) + uint32_t(table.size()) * 4;

    std::vector<uint8_t> head;
    head.reserve(offset);
    head.push_back('B');
    head.push_back('M');
    Put32(head, offset + pixelBytes);
    Put32(head, 0);
    Put32(head, offset);
    Put32(head, 40);
    Put32(head, uint32_t(bitmap.Width()));
    // A positive height declares the rows bottom-up, which is how the pixel block already holds
    // them, so Bits() is written in one piece.
    Put32(head, uint32_t(bitmap.Height()));
    Put16(head, 1);
    Put16(head, uint32_t(bits));
    Put32(head, masks ? BI_BITFIELDS : BI_RGB);
    Put32(head, pixelBytes);
    Put32(head, 0);
    Put32(head, 0);
    // Colours used, then colours important, where 0 means all.
    Put32(head, uint32_t(table.size()));
    Put32(head, 0);
    if (masks) {
        Put32(head, 0xF800);
        Put32(head, 0x07E0);
        Put32(head, 0x001F);
    }
    for (const TRGBQuad& q : table) {
        head.push_back(q.rgbBlue);
        head.push_back(q.rgbGreen);
        head.push_back(q.rgbRed);
        head.push_back(0);
    }
    stream.WriteBuffer(head.data(), int64_t(head.size()));
    stream.WriteBuffer(bitmap.Bits(), pixelBytes);
}

// The file decides the pixels, but this bitmap's transparency settings are carried over rather
// than reset, and the move keeps this bitmap's canvas.
void TBitmap::LoadFromStream(TStream& stream) {
    TBitmap loaded = ReadBMP(stream);
    loaded.SetTransparent(Transparent());
    loaded.transparentMode_ = transparentMode_;
    loaded.transparentColor_ = transparentColor_;
    *this = std::move(loaded);
}

void TBitmap::SaveToStream(TStream& stream) const { WriteBMP(stream, *this); }

} // namespace zapic
