/*
 * Tests TPNGImage against PNG files built in memory with libpng's own writer, so each expected
 * pixel comes from the same sample function that fed the writer. Decoded bitmaps must be 24-bit
 * when the file is opaque and 32-bit when it has any alpha. Colour profiles, gamma and EXIF
 * orientation must be applied to the result. Truncated, corrupted and oversized input must fail
 * with EInvalidGraphic or EOutOfResources and leave a picture loaded earlier untouched. A save and
 * reload round trip must keep alpha and pixels exact.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <functional>

#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include "picture_test_util.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/png_image.h"
#include "platform/raster_image.h"
#include "platform/stream.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

// Files made with libpng's own writer.
struct PNGParams {
    // The defaults make a 5 x 3, 8-bit RGB file with no ancillary chunks.
    int width = 5, height = 3;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    // Samples of one pixel at the file's depth, channel by channel.
    std::function<std::vector<int>(int x, int y)> samples;
    std::vector<png_color> palette;
    // One alpha per palette entry, written as a palette tRNS chunk.
    std::vector<png_byte> paletteAlpha;
    // When set, key is written as a single-colour tRNS chunk instead.
    bool keyed = false;
    png_color_16 key{};
    // Zero writes no gAMA chunk.
    double gamma = 0;
    std::vector<uint8_t> icc;
    std::vector<uint8_t> exif;
};

std::vector<uint8_t> WritePNG(const PNGParams& s) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // When libpng fails, it jumps back here. The fixture is then dropped and an empty vector is
    // returned, so the test fails rather than crashing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    // Every write appends to the vector passed as the io pointer; no flush callback is given.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep d, size_t n) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.paletteAlpha.empty()) png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    if (s.keyed) png_set_tRNS(png, info, nullptr, 0, &s.key);
    if (s.gamma > 0) png_set_gAMA(png, info, s.gamma);
    if (!s.icc.empty()) png_set_iCCP(png, info, "test", 0, s.icc.data(), png_uint_32(s.icc.size()));
    if (!s.exif.empty()) png_set_eXIf_1(png, info, png_uint_32(s.exif.size()), const_cast<png_bytep>(s.exif.data()));
    png_write_info(png, info);
    // Asked after png_write_info, because the channel count follows from the colour type in IHDR
    // (1 for palette or grey, 4 for RGBA).
    const int channels = png_get_channels(png, info);
    // Bits are rounded up to whole bytes: 5 pixels of 1 channel at depth 1 give (5 + 7) / 8 = 1
    // byte.
    const size_t rowBytes = (size_t(s.width) * channels * s.depth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(size_t(s.height), std::vector<uint8_t>(rowBytes));
    for (int y = 0; y < s.height; ++y) {
        std::vector<uint8_t>& row = rows[size_t(y)];
        size_t bit = 0;
        for (int x = 0; x < s.width; ++x)
            for (int v : s.samples(x, y)) {
                if (s.depth == 16) {
                    // 16-bit samples are stored high byte first, as PNG requires.
                    row[bit / 8] = uint8_t(v >> 8), row[bit / 8 + 1] = uint8_t(v);
                } else {
                    // Sub-byte samples are packed from the high bit down. At depth 2 the first
                    // sample shifts by 6 and the second by 4. This relies on the rows being
                    // zero-filled so that |= only adds bits.
                    row[bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
                }
                bit += size_t(s.depth);
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // png_write_image walks the interlace passes itself, so interlaced fixtures need nothing extra
    // here.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void Load(TPNGImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
}

struct RGBA {
    int r, g, b, a;
};

RGBA At(const TBitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y);
    // Rows hold blue, green, red and then alpha, so red is at offset 2. A 24-bit bitmap reports
    // alpha 255.
    if (b.PixelFormat() == TPixelFormat::pf32bit) return {p[4 * x + 2], p[4 * x + 1], p[4 * x], p[4 * x + 3]};
    return {p[3 * x + 2], p[3 * x + 1], p[3 * x], 255};
}

} // namespace

TEST(PNGImage, EveryColourTypeAndDepthDecodesTo8BitsPerChannel) {
    // A varied level in 0..255 for each pixel and channel.
    auto level = [](int x, int y, int c) { return (x * 47 + y * 89 + c * 61) % 256; };
    // For depths below 8 the sample is a level of 2^depth; libpng widens it by replication.
    auto widen = [](int v, int depth) { return v * 255 / ((1 << depth) - 1); };
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    for (int i = 0; i < 256; ++i) {
        palette.push_back({png_byte(i), png_byte(255 - i), png_byte(i / 2)});
        paletteAlpha.push_back(png_byte((i * 37) % 256));
    }
    struct Case {
        const char* what;
        PNGParams params;
        std::function<RGBA(int x, int y)> expected;
    };
    std::vector<Case> cases;
    for (int depth : {1, 2, 4, 8, 16}) {
        PNGParams s;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.depth = depth;
        // The number of levels is capped at 256, so 16-bit grey still uses 8-bit levels before
        // they are scaled.
        int levels = 1 << std::min(depth, 8);
        s.samples = [=](int x, int y) {
            int v = level(x, y, 0) % levels;
            // Multiplying by 257 copies the level into both bytes, so reducing to 8 bits gives it
            // back exactly; 200 becomes 51400.
            return std::vector<int>{depth == 16 ? v * 257 : v};
        };
        cases.push_back({"grey", s, [=](int x, int y) {
                             int v = level(x, y, 0) % levels;
                             int g = depth < 8 ? widen(v, depth) : v;
                             return RGBA{g, g, g, 255};
                         }});
    }
    for (int depth : {8, 16}) {
        for (int type : {PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA}) {
            PNGParams s;
            s.colorType = type;
            s.depth = depth;
            const int channels = type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : type == PNG_COLOR_TYPE_RGB ? 3 : 4;
            s.samples = [=](int x, int y) {
                std::vector<int> v;
                for (int c = 0; c < channels; ++c) v.push_back(depth == 16 ? level(x, y, c) * 257 : level(x, y, c));
                return v;
            };
            cases.push_back({type == PNG_COLOR_TYPE_GRAY_ALPHA ? "grey + alpha" : type == PNG_COLOR_TYPE_RGB ? "RGB" : "RGBA",
                             s, [=](int x, int y) {
                                 if (channels == 2) return RGBA{level(x, y, 0), level(x, y, 0), level(x, y, 0), level(x, y, 1)};
                                 return RGBA{level(x, y, 0), level(x, y, 1), level(x, y, 2), channels == 4 ? level(x, y, 3) : 255};
                             }});
        }
    }
    for (int depth : {1, 2, 4, 8}) {
        PNGParams s;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.depth = depth;
        // A palette of 2^depth entries, so every possible index is valid.
        const int entries = 1 << depth;
        s.palette.assign(palette.begin(), palette.begin() + entries);
        s.paletteAlpha.assign(paletteAlpha.begin(), paletteAlpha.begin() + entries);
        s.samples = [=](int x, int y) { return std::vector<int>{level(x, y, 0) % entries}; };
        cases.push_back({"palette + tRNS", s, [=](int x, int y) {
                             int i = level(x, y, 0) % entries;
                             // The expected pixel is palette entry i with its own tRNS alpha.
                             return RGBA{i, 255 - i, i / 2, (i * 37) % 256};
                         }});
    }
    {
        PNGParams s; // a grey key colour becomes transparent
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.keyed = true;
        // level(1, 0, 0) is 47, so at least pixel (1, 0) matches the key.
        s.key.gray = 47;
        s.samples = [=](int x, int y) { return std::vector<int>{level(x, y, 0)}; };
        cases.push_back({"grey + key", s, [=](int x, int y) {
                             int g = level(x, y, 0);
                             return RGBA{g, g, g, g == 47 ? 0 : 255};
                         }});
        PNGParams rgb; // an RGB key colour, 16 bits
        rgb.depth = 16;
        rgb.keyed = true;
        // The key is pixel (1, 0)'s colour at 16 bits, so that pixel must decode as transparent.
        rgb.key.red = png_uint_16(level(1, 0, 0) * 257), rgb.key.green = png_uint_16(level(1, 0, 1) * 257),
        rgb.key.blue = png_uint_16(level(1, 0, 2) * 257);
        rgb.samples = [=](int x, int y) {
            return std::vector<int>{level(x, y, 0) * 257, level(x, y, 1) * 257, level(x, y, 2) * 257};
        };
        cases.push_back({"RGB 16 + key", rgb, [=](int x, int y) {
                             return RGBA{level(x, y, 0), level(x, y, 1), level(x, y, 2), x == 1 && y == 0 ? 0 : 255};
                         }});
    }
    // Interlaced files of two kinds, big enough for all seven passes.
    for (size_t i : {size_t(4), size_t(cases.size() - 4)}) {
        // The indices are taken before any push: 4 is 16-bit grey and cases.size() - 4 = 13 is
        // 4-bit palette with tRNS. Each Case is copied, so pushing onto cases cannot invalidate
        // it.
        Case c = cases[i];
        c.what = "interlaced";
        c.params.interlaced = true;
        c.params.width = 11, c.params.height = 9;
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", depth " << c.params.depth << ", type " << c.params.colorType
                                        << (c.params.interlaced ? ", interlaced" : ""));
        TPNGImage image;
        Load(image, WritePNG(c.params));
        ASSERT_EQ(image.Width(), c.params.width);
        ASSERT_EQ(image.Height(), c.params.height);
        const TBitmap& b = image.Bitmap();
        // Alpha is expected from an alpha colour type, a key colour, or palette alpha.
        const bool alpha = (c.params.colorType & PNG_COLOR_MASK_ALPHA) || c.params.keyed || !c.params.paletteAlpha.empty();
        EXPECT_EQ(image.Transparent(), alpha);
        EXPECT_EQ(b.PixelFormat(), alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
        for (int y = 0; y < c.params.height; ++y)
            for (int x = 0; x < c.params.width; ++x) {
                RGBA got = At(b, x, y), want = c.expected(x, y);
                // Colour may be off by 1 from rounding while widening or reducing, but alpha must
                // match exactly.
                ASSERT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
                            std::abs(got.b - want.b) <= 1 && got.a == want.a)
                    << "pixel " << x << "," << y << ": got " << got.r << " " << got.g << " " << got.b << " " << got.a
                    << ", want " << want.r << " " << want.g << " " << want.b << " " << want.a;
            }
    }
}

TEST(PNGImage, ProfileGammaAndExifDecideColoursAndOrientation) {
    PNGParams s;
    s.width = 4, s.height = 2;
    // The two left columns are P3Red and the two right columns are black.
    s.samples = [](int x, int) {
        return x < 2 ? std::vector<int>{P3Red.r, P3Red.g, P3Red.b} : std::vector<int>{0, 0, 0};
    };
    s.icc = DisplayP3Profile();
    // Big-endian TIFF block with orientation 8 (turn counter-clockwise).
    s.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0};
    TPNGImage image;
    Load(image, WritePNG(s));
    // Orientation 8 turns the stored 4 x 2 picture into 2 x 4.
    ASSERT_EQ(image.Width(), 2);
    ASSERT_EQ(image.Height(), 4);
    // Counter-clockwise: the stored left half ends at the bottom.
    ExpectNear(PixelAt(image.Bitmap(), 0, 3), P3ToSRGB(P3Red), 2);
    // Shown (1, 0) comes from stored (3, 1), which is black; black needs no tolerance after the
    // profile conversion.
    ExpectNear(PixelAt(image.Bitmap(), 1, 0), {0, 0, 0}, 0);

    // A file gamma of 1.0 (linear samples): level 128 shows as sRGB 188 or so.
    PNGParams linear;
    // Samples are linear. Encoding 128 / 255 with the sRGB curve gives 1.055 * 0.502^(1 / 2.4) -
    // 0.055, about 0.737, or about 188.
    linear.gamma = 1.0;
    linear.samples = [](int, int) { return std::vector<int>{128, 128, 128}; };
    TPNGImage lin;
    Load(lin, WritePNG(linear));
    EXPECT_NEAR(PixelAt(lin.Bitmap(), 2, 1).g, 186, 3);
    PNGParams srgbGamma = linear;
    srgbGamma.gamma = 1 / 2.2;
    // Loading again into the same image replaces the linear picture. A file gamma of 1 / 2.2 must
    // leave level 128 nearly unchanged.
    Load(lin, WritePNG(srgbGamma));
    EXPECT_NEAR(PixelAt(lin.Bitmap(), 2, 1).g, 128, 1);
}

TEST(PNGImage, DamagedTruncatedAndHostileFilesFailCleanly) {
    PNGParams s;
    s.width = 40, s.height = 30;
    s.samples = [](int x, int y) { return std::vector<int>{x, y, x ^ y}; };
    const std::vector<uint8_t> good = WritePNG(s);
    TPNGImage image;
    Load(image, good);
    ASSERT_EQ(image.Width(), 40);

    // The cuts are just the signature, partway into IHDR, halfway through the file, and 20 bytes
    // before the end.
    for (size_t cut : {size_t(8), size_t(30), good.size() / 2, good.size() - 20}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> truncated(good.begin(), good.begin() + long(cut));
        EXPECT_THROW(Load(image, truncated), EInvalidGraphic);
        EXPECT_EQ(image.Width(), 40) << "a failed load keeps the picture";
    }
    std::vector<uint8_t> damaged = good;
    // Every 7th byte from offset 60 is flipped, stopping 20 bytes short of the end, so the pixel
    // data and its checksums no longer agree.
    for (size_t i = 60; i < damaged.size() - 20; i += 7) damaged[i] ^= 0x5A;
    EXPECT_THROW(Load(image, damaged), EInvalidGraphic);

    // A well-formed header claiming 100000 x 100000 and nothing else: refused before any
    // pixel memory is taken.
    std::vector<uint8_t> hostile(good.begin(), good.begin() + 33);
    // Offsets 16 and 20 are IHDR's big-endian width and height fields.
    for (int i : {16, 20}) hostile[size_t(i)] = 0, hostile[size_t(i) + 1] = 0x01, hostile[size_t(i) + 2] = 0x86,
                                   hostile[size_t(i) + 3] = 0xA0;
    // The CRC covers the chunk type and its 13 data bytes from offset 12 and is stored big-endian
    // at 29. With the header still consistent, only the size check can refuse the file.
    uint32_t crc = uint32_t(crc32(0, hostile.data() + 12, 17));
    for (int i = 0; i < 4; ++i) hostile[size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
    try {
        Load(image, hostile);
        ADD_FAILURE() << "a hostile header was accepted";
    } catch (const EOutOfResources& e) {
        // Too large a size is reported as a resource failure, not as an invalid file.
        EXPECT_STREQ(e.what(), "PNG image is too large (100000 x 100000)");
    }
    EXPECT_EQ(image.Width(), 40);
}

TEST(PNGImage, AChunkClaimingMoreThanTheFileTakesNoMemory) {
    // A text chunk before the pixels that claims 2 GB in a file of a few hundred bytes: libpng
    // takes what a chunk claims before it reads it.
    PNGParams s;
    s.width = 4, s.height = 3;
    s.samples = [](int x, int y) { return std::vector<int>{x, y, 7}; };
    const std::vector<uint8_t> good = WritePNG(s);
    // 8 signature bytes and the 25-byte IHDR chunk.
    std::vector<uint8_t> hostile(good.begin(), good.begin() + 33); // signature and IHDR
    const uint8_t text[] = {0x7A, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'k', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'};
    hostile.insert(hostile.end(), std::begin(text), std::end(text));
    // The real chunks follow, so the text chunk's claimed length runs past the end of the file.
    hostile.insert(hostile.end(), good.begin() + 33, good.end());
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    TPNGImage image;
    try {
        Load(image, hostile);
        ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "PNG image is not valid: the file ends too early");
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is counted in kilobytes on Linux, so the limit is 256 MB of extra peak memory.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes of peak memory more";
}

TEST(PNGImage, WritingKeepsAlphaAndPixels) {
    TBitmap b(3, 2, TPixelFormat::pf32bit);
    b.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = b.ScanLine(y) + 4 * x;
            // Alpha is 0, 100 and 200 across each row, with distinct colours, so any loss or
            // premultiplication would show in the byte compare below.
            p[0] = uint8_t(10 * x), p[1] = uint8_t(20 * y), p[2] = 200, p[3] = uint8_t(x * 100);
        }
    TPNGImage out;
    out.Assign(b);
    TMemoryStream stream;
    out.SaveToStream(stream);
    TPNGImage back;
    Load(back, stream.Bytes());
    ASSERT_TRUE(back.Transparent());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(std::memcmp(back.Bitmap().ScanLine(y) + 4 * x, b.ScanLine(y) + 4 * x, 4), 0);

    // Over a background colour: half-transparent red over blue.
    TBitmap half(1, 1, TPixelFormat::pf32bit);
    half.SetAlphaFormat(TAlphaFormat::afDefined);
    uint8_t* p = half.ScanLine(0);
    p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 128;
    TBitmap flat = CompositeOverColor(half, RGB(0, 0, 255));
    EXPECT_EQ(flat.PixelFormat(), TPixelFormat::pf24bit);
    // Red 255 at alpha 128 gives 255 * 128 / 255 = 128 red. Blue 255 shows through the remaining
    // 127 / 255, giving 127 blue.
    ExpectNear(PixelAt(flat, 0, 0), {128, 0, 127}, 1);
}

TEST(PNGImage, ADamagedTailAfterThePixelsIsNotWalked) {
    // Found by fuzzing: whole pixels, then chunk lengths running far past the end of the file.
    TPNGImage image;
    // The load must succeed without throwing and give the full 12 x 8 picture.
    image.LoadFromFile(std::string(ZAPIC_TEST_DATA) + "/damaged_tail.png");
    EXPECT_EQ(image.Width(), 12);
    EXPECT_EQ(image.Height(), 8);
}
