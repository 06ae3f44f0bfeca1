/*
 * Tests TTIFFImage by building TIFF files with the libtiff-based fixtures, loading them from a
 * memory stream and checking size, page count, transparency and decoded pixels. One table-driven
 * test covers compressions, strip and tile layouts, depths, palette, alpha and CMYK. Its expected
 * colours come from the same formulas that produced the stored samples. Other tests check that the
 * first of several pages supplies the size, orientation and colour profile, and that truncated,
 * noisy or oversized files throw while leaving the image already loaded unchanged.
 */
#include <gtest/gtest.h>

#include "tiff_fixtures.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/tiff_image.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

using Page = TiffPage;

void Load(TTIFFImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
}

// A repeatable pattern in 0..255 that differs between neighbouring pixels and channels; for
// example (2, 1, 0) gives (58 + 53) % 256 = 111.
int Level(int x, int y, int c) { return (x * 29 + y * 53 + c * 97) % 256; }

struct RGBA {
    int r, g, b, a;
};

} // namespace

TEST(TIFFImage, CompressionsLayoutsAndDepthsDecode) {
    struct Case {
        const char* what;
        Page page;
        std::function<RGBA(int x, int y)> expected;
        // Largest per-channel difference allowed, used for lossy JPEG and for the CMYK conversion.
        int tolerance = 0;
    };
    auto rgb = [](int x, int y) { return RGBA{Level(x, y, 0), Level(x, y, 1), Level(x, y, 2), 255}; };
    std::vector<Case> cases;
    const std::pair<const char*, int> compressions[] = {{"none", COMPRESSION_NONE},
                                                        {"LZW", COMPRESSION_LZW},
                                                        {"Deflate", COMPRESSION_ADOBE_DEFLATE},
                                                        {"PackBits", COMPRESSION_PACKBITS}};
    // Each compression runs twice: in strips at the default 13 x 7, and tiled at 40 x 20, which
    // with 16-pixel tiles leaves partial edge tiles (40 = 16 + 16 + 8, 20 = 16 + 4).
    for (auto [name, compression] : compressions) {
        Page p;
        p.compression = compression;
        p.sample = Level;
        cases.push_back({name, p, rgb});
        p.tiled = true;
        p.width = 40, p.height = 20;
        cases.push_back({name, p, rgb});
    }
    {
        // JPEG inside TIFF: a smooth picture, compared loosely.
        Page p;
        p.compression = COMPRESSION_JPEG;
        p.width = 32, p.height = 32;
        p.sample = [](int x, int y, int c) { return c == 0 ? x * 8 : c == 1 ? y * 8 : 128; };
        cases.push_back({"JPEG", p, [](int x, int y) { return RGBA{x * 8, y * 8, 128, 255}; }, 10});
    }
    for (int bits : {1, 4, 8, 16}) {
        Page p;
        p.samples = 1, p.bits = bits;
        p.photometric = PHOTOMETRIC_MINISBLACK;
        const int top = (1 << bits) - 1;
        p.sample = [=](int x, int y, int) { return bits == 16 ? Level(x, y, 0) * 257 : Level(x, y, 0) % (top + 1); };
        cases.push_back({"grey", p, [=](int x, int y) {
                             // Grey levels are scaled by 255 / top; for 4 bits, level 111 is
                             // stored as 111 % 16 = 15 and returns as 255. At 16 bits, L * 257 is
                             // stored, so L comes back exactly.
                             int v = bits == 16 ? Level(x, y, 0) : (Level(x, y, 0) % (top + 1)) * 255 / top;
                             return RGBA{v, v, v, 255};
                         }});
    }
    {
        Page p;
        p.samples = 1, p.bits = 8;
        p.photometric = PHOTOMETRIC_PALETTE;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) p.palette.push_back(uint16_t((c == 0 ? i : c == 1 ? 255 - i : i / 3) * 257));
        p.sample = [](int x, int y, int) { return Level(x, y, 0); };
        cases.push_back({"palette", p, [](int x, int y) {
                             int i = Level(x, y, 0);
                             return RGBA{i, 255 - i, i / 3, 255};
                         }});
    }
    for (int bits : {8, 16}) {
        Page p;
        p.samples = 4, p.bits = bits;
        p.extraSample = EXTRASAMPLE_UNASSALPHA;
        p.sample = [=](int x, int y, int c) {
            // Alpha is 0 in column 0 and then falls by 9 per column, down to 255 - 12 * 9 = 147 at
            // the default width of 13.
            int v = c == 3 ? (x == 0 ? 0 : 255 - x * 9) : Level(x, y, c);
            return bits == 16 ? v * 257 : v;
        };
        // Unassociated alpha: the colours come back as stored, however transparent.
        cases.push_back({"RGB + alpha", p, [](int x, int y) {
                             int a = x == 0 ? 0 : 255 - x * 9;
                             // The colour of a fully transparent pixel is not checked: a negative
                             // red skips it.
                             if (a == 0) return RGBA{-1, -1, -1, 0};
                             return RGBA{Level(x, y, 0), Level(x, y, 1), Level(x, y, 2), a};
                         }});
    }
    {
        Page p;
        p.samples = 4;
        p.photometric = PHOTOMETRIC_SEPARATED;
        // With no black ink, each colour should come back as 255 minus its ink, within 1.
        p.sample = [](int x, int y, int c) { return c == 3 ? 0 : Level(x, y, c); }; // no black ink
        cases.push_back({"CMYK", p, [](int x, int y) {
                             return RGBA{255 - Level(x, y, 0), 255 - Level(x, y, 1), 255 - Level(x, y, 2), 255};
                         }, 1});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << (c.page.tiled ? ", tiled" : "") << ", " << c.page.bits << " bits");
        TTIFFImage image;
        ASSERT_NO_THROW(Load(image, WriteTIFF({c.page})));
        ASSERT_EQ(image.Width(), c.page.width);
        ASSERT_EQ(image.Height(), c.page.height);
        EXPECT_EQ(image.PageCount(), 1);
        EXPECT_EQ(image.Transparent(), c.page.extraSample >= 0);
        const TBitmap& b = image.Bitmap();
        // The bitmap has 4 bytes per pixel when alpha is present and 3 otherwise, in blue, green,
        // red order, as the checks below read them.
        const int bytes = c.page.extraSample >= 0 ? 4 : 3;
        for (int y = 0; y < c.page.height; ++y)
            for (int x = 0; x < c.page.width; ++x) {
                const uint8_t* px = b.ScanLine(y) + x * bytes;
                RGBA want = c.expected(x, y);
                const int a = bytes == 4 ? px[3] : 255;
                ASSERT_EQ(a, want.a) << x << "," << y;
                if (want.r < 0) continue;
                ASSERT_NEAR(px[2], want.r, c.tolerance) << x << "," << y;
                ASSERT_NEAR(px[1], want.g, c.tolerance) << x << "," << y;
                ASSERT_NEAR(px[0], want.b, c.tolerance) << x << "," << y;
            }
    }
}

TEST(TIFFImage, FirstPageOfManyOrientationAndProfile) {
    Page first;
    first.width = 6, first.height = 4;
    first.orientation = ORIENTATION_RIGHTTOP; // 6: turn clockwise
    first.icc = DisplayP3Profile();
    first.sample = [](int x, int, int c) { return x < 3 ? (c == 0 ? P3Red.r : c == 1 ? P3Red.g : P3Red.b) : 0; };
    Page second;
    second.width = 50, second.height = 50;
    second.sample = Level;
    TTIFFImage image;
    // The later 50 x 50 pages must not affect the size, which comes from the first page only.
    Load(image, WriteTIFF({first, second, second}));
    EXPECT_EQ(image.PageCount(), 3);
    // Orientation 6 swaps the axes, so the stored 6 x 4 page comes out 4 x 6.
    ASSERT_EQ(image.Width(), 4);
    ASSERT_EQ(image.Height(), 6);
    // Clockwise: the stored left half is now the top.
    ExpectNear(PixelAt(image.Bitmap(), 1, 1), P3ToSRGB(P3Red), 2);
    // The bottom row comes from the stored right half, which is black.
    ExpectNear(PixelAt(image.Bitmap(), 1, 5), {0, 0, 0}, 0);
}

TEST(TIFFImage, DamagedTruncatedAndHostileFilesFailCleanly) {
    Page p;
    p.width = 64, p.height = 64;
    p.compression = COMPRESSION_LZW;
    p.sample = Level;
    const std::vector<uint8_t> good = WriteTIFF({p});
    TTIFFImage image;
    Load(image, good);
    // Cuts run from inside the header to just before the end; each must throw EInvalidGraphic and
    // keep the 64 x 64 picture loaded earlier.
    for (size_t cut : {size_t(4), size_t(9), good.size() / 2, good.size() - 30}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(Load(image, std::vector<uint8_t>(good.begin(), good.begin() + long(cut))), EInvalidGraphic);
        EXPECT_EQ(image.Width(), 64);
    }
    // LZW data overwritten with noise.
    std::vector<uint8_t> damaged = good;
    // Starts after the 8-byte header, so the file is still recognised as TIFF and the failure
    // comes from what follows.
    for (size_t i = 8; i < damaged.size() / 2; ++i) damaged[i] = uint8_t(i * 131);
    EXPECT_THROW(Load(image, damaged), EInvalidGraphic);

    // A header and one directory claiming 100000 x 100000, one strip of 8 bytes.
    std::vector<uint8_t> hostile = {'I', 'I', 42, 0, 8, 0, 0, 0, 6, 0};
    // Appends a 12-byte little-endian directory entry with a count of 1 and the value stored
    // inline.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        hostile.insert(hostile.end(), {uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), 0, 1, 0, 0, 0, uint8_t(value),
                                       uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    };
    // Standard tags: ImageWidth, ImageLength, Photometric, StripOffsets, RowsPerStrip and
    // StripByteCounts; type 4 is LONG and type 3 is SHORT.
    entry(256, 4, 100000);
    entry(257, 4, 100000);
    entry(262, 3, 1);
    entry(273, 4, 90);
    entry(278, 4, 100000);
    entry(279, 4, 8);
    // A zero next-directory offset ends the chain; eight bytes of strip data follow.
    hostile.insert(hostile.end(), {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    try {
        // The size must be refused with EOutOfResources naming both dimensions; any other
        // exception escapes and fails the test.
        Load(image, hostile);
        ADD_FAILURE() << "a hostile header was accepted";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "TIFF image is too large (100000 x 100000)");
    }
    EXPECT_EQ(image.Width(), 64);
}
