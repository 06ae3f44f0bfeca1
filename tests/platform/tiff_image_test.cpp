#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <tiffio.h>

#include "picture_test_util.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/tiff_image.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

struct Page {
    int width = 13, height = 7;
    int samples = 3, bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    bool tiled = false;
    bool alpha = false; // the last sample is unassociated alpha
    int orientation = 0;
    std::vector<uint8_t> icc;
    std::vector<uint16_t> palette; // 3 * 2^bits entries, red then green then blue
    std::function<int(int x, int y, int c)> sample;
};

// Files made with libtiff's own writer, one page after the other.
std::vector<uint8_t> WriteTIFF(const std::vector<Page>& pages) {
    std::string path = TempPath("fixture.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    for (const Page& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (p.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
        if (p.alpha) {
            uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (p.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        if (p.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
        if (!p.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(p.icc.size()), p.icc.data());
        if (!p.palette.empty()) {
            const size_t n = p.palette.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, p.palette.data(), p.palette.data() + n, p.palette.data() + 2 * n);
        }
        if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Packed samples of one row at the page's depth, big-endian bits within bytes.
        auto row = [&](int y) {
            std::vector<uint8_t> bytes((size_t(p.width) * p.samples * p.bits + 7) / 8);
            size_t bit = 0;
            for (int x = 0; x < p.width; ++x)
                for (int c = 0; c < p.samples; ++c, bit += size_t(p.bits)) {
                    int v = p.sample(x, y, c);
                    if (p.bits == 16) std::memcpy(&bytes[bit / 8], &v, 2); // native order, as libtiff writes
                    else bytes[bit / 8] |= uint8_t(v << (8 - p.bits - bit % 8));
                }
            return bytes;
        };
        if (p.tiled) {
            const int tile = 16;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
            const size_t pixelBytes = size_t(p.samples) * p.bits / 8;
            for (int ty = 0; ty < p.height; ty += tile)
                for (int tx = 0; tx < p.width; tx += tile) {
                    std::vector<uint8_t> buffer(size_t(tile) * tile * pixelBytes);
                    for (int y = ty; y < std::min(ty + tile, p.height); ++y) {
                        std::vector<uint8_t> r = row(y);
                        for (int x = tx; x < std::min(tx + tile, p.width); ++x)
                            std::memcpy(&buffer[(size_t(y - ty) * tile + (x - tx)) * pixelBytes], &r[size_t(x) * pixelBytes],
                                        pixelBytes);
                    }
                    TIFFWriteTile(tif, buffer.data(), uint32_t(tx), uint32_t(ty), 0, 0);
                }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.compression == COMPRESSION_JPEG ? 16 : 3);
            for (int y = 0; y < p.height; ++y) {
                std::vector<uint8_t> r = row(y);
                TIFFWriteScanline(tif, r.data(), uint32_t(y), 0);
            }
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ReadWholeFile(path);
}

void Load(TTIFFImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
}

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
        int tolerance = 0;
    };
    auto rgb = [](int x, int y) { return RGBA{Level(x, y, 0), Level(x, y, 1), Level(x, y, 2), 255}; };
    std::vector<Case> cases;
    const std::pair<const char*, int> compressions[] = {{"none", COMPRESSION_NONE},
                                                        {"LZW", COMPRESSION_LZW},
                                                        {"Deflate", COMPRESSION_ADOBE_DEFLATE},
                                                        {"PackBits", COMPRESSION_PACKBITS}};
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
        p.alpha = true;
        p.sample = [=](int x, int y, int c) {
            int v = c == 3 ? (x == 0 ? 0 : 255 - x * 9) : Level(x, y, c);
            return bits == 16 ? v * 257 : v;
        };
        // Straight colour comes back from premultiplied words: exact only where alpha is high.
        cases.push_back({"RGB + alpha", p, [](int x, int y) {
                             int a = x == 0 ? 0 : 255 - x * 9;
                             if (a == 0) return RGBA{-1, -1, -1, 0};
                             return RGBA{Level(x, y, 0), Level(x, y, 1), Level(x, y, 2), a};
                         }, 2});
    }
    {
        Page p;
        p.samples = 4;
        p.photometric = PHOTOMETRIC_SEPARATED;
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
        EXPECT_EQ(image.Transparent(), c.page.alpha);
        const TBitmap& b = image.Bitmap();
        const int bytes = c.page.alpha ? 4 : 3;
        for (int y = 0; y < c.page.height; ++y)
            for (int x = 0; x < c.page.width; ++x) {
                const uint8_t* px = b.ScanLine(y) + x * bytes;
                RGBA want = c.expected(x, y);
                const int a = bytes == 4 ? px[3] : 255;
                ASSERT_EQ(a, want.a) << x << "," << y;
                if (want.r < 0) continue;
                // Straight colour from premultiplied words loses precision as alpha falls.
                const int tolerance = c.tolerance + (a < 255 ? 255 / std::max(a, 1) : 0);
                ASSERT_NEAR(px[2], want.r, tolerance) << x << "," << y;
                ASSERT_NEAR(px[1], want.g, tolerance) << x << "," << y;
                ASSERT_NEAR(px[0], want.b, tolerance) << x << "," << y;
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
    Load(image, WriteTIFF({first, second, second}));
    EXPECT_EQ(image.PageCount(), 3);
    ASSERT_EQ(image.Width(), 4);
    ASSERT_EQ(image.Height(), 6);
    // Clockwise: the stored left half is now the top.
    ExpectNear(PixelAt(image.Bitmap(), 1, 1), P3ToSRGB(P3Red), 2);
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
    for (size_t cut : {size_t(4), size_t(9), good.size() / 2, good.size() - 30}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(Load(image, std::vector<uint8_t>(good.begin(), good.begin() + long(cut))), EInvalidGraphic);
        EXPECT_EQ(image.Width(), 64);
    }
    // LZW data overwritten with noise.
    std::vector<uint8_t> damaged = good;
    for (size_t i = 8; i < damaged.size() / 2; ++i) damaged[i] = uint8_t(i * 131);
    EXPECT_THROW(Load(image, damaged), EInvalidGraphic);

    // A header and one directory claiming 100000 x 100000, one strip of 8 bytes.
    std::vector<uint8_t> hostile = {'I', 'I', 42, 0, 8, 0, 0, 0, 6, 0};
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        hostile.insert(hostile.end(), {uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), 0, 1, 0, 0, 0, uint8_t(value),
                                       uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    };
    entry(256, 4, 100000);
    entry(257, 4, 100000);
    entry(262, 3, 1);
    entry(273, 4, 90);
    entry(278, 4, 100000);
    entry(279, 4, 8);
    hostile.insert(hostile.end(), {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    try {
        Load(image, hostile);
        ADD_FAILURE() << "a hostile header was accepted";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "TIFF image is too large (100000 x 100000)");
    }
    EXPECT_EQ(image.Width(), 64);
}
