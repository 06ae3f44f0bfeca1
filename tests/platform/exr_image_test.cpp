// OpenEXR pictures made with OpenEXR's own C++ writer (a library of its own beside the C one the
// program reads with), against pixels computed from the stored light in the test.
#include <gtest/gtest.h>

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfTiledOutputFile.h>

#include <cstring>
#include <functional>
#include <optional>

#include "hdr_reference.h"
#include "picture_test_util.h"
#include "platform/exceptions.h"
#include "platform/exr_image.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
#include "platform/stream.h"

using namespace zapic;
using namespace zapic::testing_util;
namespace ref = zapic::testing_util::hdr;

namespace {

// Describes one fixture for WriteEXR: size and data-window corner, channel names, the one pixel
// type all channels share, compression, tile size, optional chromaticities, and a callback for
// each pixel's value.
struct ExrPicture {
    int width = 9, height = 6;
    int left = 0, top = 0; // the data window's corner
    std::vector<std::string> channels = {"R", "G", "B"};
    Imf::PixelType type = Imf::HALF;
    Imf::Compression compression = Imf::ZIP_COMPRESSION;
    int tile = 0; // tiled when not 0
    std::optional<Imf::Chromaticities> chromaticities;
    // Called with x and y counted from the data window's corner rather than in file coordinates,
    // and with the channel's index in channels.
    std::function<float(int x, int y, int channel)> value;
};

// Writes the fixture with OpenEXR's C++ writer to one fixed temporary path and returns the file's
// bytes. ReadBack reads that same path, so it always sees the last fixture written.
std::vector<uint8_t> WriteEXR(const ExrPicture& p) {
    const std::string path = TempPath("fixture.exr");
    // Display and data windows are the same inclusive box: width 9 at left -3 spans x from -3 to
    // 5.
    const Imath::Box2i window({p.left, p.top}, {p.left + p.width - 1, p.top + p.height - 1});
    Imf::Header header(window, window);
    header.compression() = p.compression;
    for (const std::string& name : p.channels) header.channels().insert(name, Imf::Channel(p.type));
    if (p.chromaticities) Imf::addChromaticities(header, *p.chromaticities);
    // The slices in the file's own type: the writer converts none.
    const size_t bytes = p.type == Imf::HALF ? 2 : 4;
    std::vector<std::vector<char>> planes(p.channels.size(), std::vector<char>(size_t(p.width) * size_t(p.height) * bytes));
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < planes.size(); ++c) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                char* at = planes[c].data() + (size_t(y) * size_t(p.width) + size_t(x)) * bytes;
                const float v = p.value(x, y, int(c));
                if (p.type == Imf::HALF) {
                    const Imath::half h(v);
                    std::memcpy(at, &h, 2);
                } else if (p.type == Imf::UINT) {
                    // UINT channels get the value truncated toward zero, with negatives becoming
                    // 0; Stored applies the same rule so that expectations match.
                    const unsigned u = unsigned(std::max(v, 0.0f));
                    std::memcpy(at, &u, 4);
                } else {
                    std::memcpy(at, &v, 4);
                }
            }
        // OpenEXR addresses a slice by file coordinates, so the base pointer is moved back by the
        // window's corner. With left -3 and top 7, pixel (-3, 7) then lands on the plane's first
        // byte.
        char* origin = planes[c].data() - (ptrdiff_t(p.left) + ptrdiff_t(p.top) * p.width) * ptrdiff_t(bytes);
        frame.insert(p.channels[c], Imf::Slice(p.type, origin, bytes, bytes * size_t(p.width)));
    }
    if (p.tile) {
        header.setTileDescription(Imf::TileDescription(unsigned(p.tile), unsigned(p.tile), Imf::ONE_LEVEL));
        Imf::TiledOutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        // Writes every tile of the single level in one call, from tile (0, 0) to the last in each
        // direction.
        file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    } else {
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(p.height);
    }
    return ReadWholeFile(path);
}

// Channel `name` of the fixture last written, as OpenEXR's C++ reader decodes it: the stored light
// of a lossy compression.
std::vector<float> ReadBack(const std::string& name, int width, int height) {
    Imf::InputFile file(TempPath("fixture.exr").c_str());
    const Imath::Box2i window = file.header().dataWindow();
    std::vector<float> plane(size_t(width) * size_t(height));
    Imf::FrameBuffer frame;
    // Applies the same shift as WriteEXR, so the window's first pixel lands at plane[0] whatever
    // the corner; width must equal the window's width.
    char* origin = reinterpret_cast<char*>(plane.data() - window.min.x - ptrdiff_t(window.min.y) * width);
    frame.insert(name, Imf::Slice(Imf::FLOAT, origin, sizeof(float), sizeof(float) * size_t(width)));
    file.setFrameBuffer(frame);
    // Asks for FLOAT whatever the stored type, so OpenEXR converts half or uint values while
    // reading.
    file.readPixels(window.min.y, window.max.y);
    return plane;
}

void Load(TEXRImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
}

// What the file holds for a value written at the channels' type.
float Stored(float v, Imf::PixelType type) {
    // Passes the value through the stored type so that expectations carry the file's rounding: 0.3
    // as a half comes back as 0.2998046875.
    if (type == Imf::HALF) return float(Imath::half(v));
    if (type == Imf::UINT) return float(unsigned(std::max(v, 0.0f)));
    return v;
}

// Light of 0..1 in steps that differ by pixel and channel.
float Light(int x, int y, int c) { return float((x * 3 + y * 5 + c * 7) % 11) / 10; }

} // namespace

TEST(EXRImage, ChannelsStoragesAndCompressions) {
    struct Case {
        const char* what;
        std::function<void(ExrPicture&)> set;
        // When set, the bitmap holds 4 bytes per pixel and alpha is checked as well.
        bool alpha = false;
        // When set, the file's single channel supplies red, green and blue alike in the expected
        // values.
        bool grey = false;
        bool lossy = false; // compared with what OpenEXR's own reader decodes
    };
    const Case cases[] = {
        {"RGB half, ZIP scanlines", [](ExrPicture&) {}},
        {"RGB float, no compression", [](ExrPicture& p) { p.type = Imf::FLOAT, p.compression = Imf::NO_COMPRESSION; }},
        {"RGB half, PIZ tiles", [](ExrPicture& p) { p.compression = Imf::PIZ_COMPRESSION, p.tile = 4; }},
        {"RGB half, RLE, data window away from the origin", [](ExrPicture& p) {
             p.compression = Imf::RLE_COMPRESSION, p.left = -3, p.top = 7;
         }},
        {"RGB float, PXR24, wide tiles", [](ExrPicture& p) {
             p.type = Imf::FLOAT, p.compression = Imf::PXR24_COMPRESSION, p.tile = 16, p.width = 40, p.height = 20;
         }},
        {"RGB half, ZIPS, 33 rows", [](ExrPicture& p) { p.compression = Imf::ZIPS_COMPRESSION, p.height = 33; }},
        {"RGBA half, premultiplied", [](ExrPicture& p) { p.channels = {"A", "B", "G", "R"}; }, true},
        {"luminance", [](ExrPicture& p) { p.channels = {"Y"}; }, false, true},
        {"one unnamed channel", [](ExrPicture& p) { p.channels = {"depth"}, p.type = Imf::FLOAT; }, false, true},
        {"a layer among others", [](ExrPicture& p) {
             p.channels = {"diffuse.B", "diffuse.G", "diffuse.R", "normal.X", "Z"};
         }},
        // OpenEXRCore 3.1 writes through a null pointer for a channel left out of some blocks.
        {"a channel more, B44 (lossy)", [](ExrPicture& p) {
             p.channels = {"B", "E", "G", "R"}, p.compression = Imf::B44_COMPRESSION;
         }, false, false, true},
        {"RGB half, B44 (lossy)", [](ExrPicture& p) { p.compression = Imf::B44_COMPRESSION, p.width = 16, p.height = 8; },
         false, false, true},
        {"RGB float, DWAA (lossy)", [](ExrPicture& p) { p.compression = Imf::DWAA_COMPRESSION, p.type = Imf::FLOAT; },
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExrPicture p;
        c.set(p);
        // Channel by name: red, green, blue (or the one grey channel) and alpha.
        auto slot = [&](const std::string& name) {
            const char last = name.back();
            return last == 'R' ? 0 : last == 'G' ? 1 : last == 'B' ? 2 : last == 'A' ? 3 : 0;
        };
        // Alpha steps through 0.25, 0.5, 0.75 and 1 by column, so x = 5 gives 0.5.
        auto alpha = [](int x, int) { return 0.25f + float(x % 4) * 0.25f; };
        std::vector<std::string> names = p.channels;
        // Extra channels receive red's light, because slot maps them to 0. In the premultiplied
        // case, colour channels are written multiplied by that pixel's alpha.
        p.value = [&, names](int x, int y, int ch) {
            const int s = slot(names[size_t(ch)]);
            if (s == 3) return alpha(x, y);
            const float v = Light(x, y, s);
            return c.alpha ? v * alpha(x, y) : v;
        };
        TEXRImage image;
        Load(image, WriteEXR(p));
        ASSERT_EQ(image.Width(), p.width);
        ASSERT_EQ(image.Height(), p.height);
        ASSERT_EQ(image.Transparent(), c.alpha);
        const TBitmap& b = image.Bitmap();
        std::vector<std::vector<float>> decoded;
        // Read straight after WriteEXR, before any other fixture overwrites the file at the shared
        // path.
        if (c.lossy)
            for (const char* name : {"R", "G", "B"}) decoded.push_back(ReadBack(name, p.width, p.height));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // Each pixel is laid out blue, green, red, with alpha fourth when present, hence
                // px[2 - ch] below.
                const uint8_t* px = b.ScanLine(y) + x * (c.alpha ? 4 : 3);
                float a = 1;
                if (c.alpha) {
                    a = Stored(alpha(x, y), p.type);
                    // Expected alpha is the stored alpha scaled to 0..255 and rounded: 0.25 gives
                    // lround(63.75) = 64.
                    ASSERT_EQ(px[3], std::lround(a * 255)) << x << "," << y;
                }
                for (int ch = 0; ch < 3; ++ch) {
                    const int source = c.grey ? 0 : ch;
                    const float stored = c.lossy ? decoded[size_t(source)][size_t(y) * size_t(p.width) + size_t(x)]
                                                 : Stored(c.alpha ? Light(x, y, source) * alpha(x, y) : Light(x, y, source), p.type);
                    // Dividing by alpha undoes the premultiplication before sRGB encoding; without
                    // alpha, a stays 1 and the division has no effect.
                    ASSERT_NEAR(px[2 - ch], ref::SRGBByte(stored / a), 1) << x << "," << y << " channel " << ch;
                }
            }
    }
}

TEST(EXRImage, HighlightsAreToneMappedFromThePicturesPeak) {
    // Light up to 8 x white: the picture's brightest pixel is its peak (8 x 203 cd/m²).
    ExrPicture p;
    p.width = 12, p.height = 4;
    // Red is x(y+1)/6, with green at three quarters and blue at half of that. Pixel (11, 3) gives
    // 11 * 4 / 6 ≈ 7.33, the largest red, which the check that peak exceeds 7 relies on.
    auto light = [](int x, int y, int c) { return float(x) * (y + 1) / 6.0f * (c == 0 ? 1.0f : c == 1 ? 0.75f : 0.5f); };
    p.value = [&](int x, int y, int c) { return light(x, y, c); };
    TEXRImage image;
    Load(image, WriteEXR(p));
    // The peak is compared after the half round trip, because the file holds half values, not the
    // floats the lambda returned.
    const double peak = Stored(light(11, 3, 0), Imf::HALF);
    EXPECT_NEAR(image.Peak(), peak, 1e-6);
    ASSERT_GT(peak, 7);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::array<double, 3> stored{Stored(light(x, y, 0), Imf::HALF), Stored(light(x, y, 1), Imf::HALF),
                                               Stored(light(x, y, 2), Imf::HALF)};
            // The reference tone-maps from a peak in cd/m², so the picture's peak in multiples of
            // white is scaled by 203.
            const ref::RGB want = ref::ToneMapped(stored, peak * 203, ref::Same);
            ExpectNear(PixelAt(image.Bitmap(), x, y), {want.r, want.g, want.b}, 1);
        }
    // The brightest pixel is white; light under the knee is only encoded.
    EXPECT_EQ(PixelAt(image.Bitmap(), 11, 3).r, 255);
    // Red at (1, 0) is 1/6 of white, far below the picture's peak of about 7.33.
    EXPECT_EQ(PixelAt(image.Bitmap(), 1, 0).r, ref::SRGBByte(Stored(light(1, 0, 0), Imf::HALF)));
}

TEST(EXRImage, ChromaticitiesDecideThePrimaries) {
    // Display P3 primaries: linear P3 light by the published P3-D65 to sRGB matrix.
    ExrPicture p;
    p.width = 2, p.height = 1;
    p.type = Imf::FLOAT;
    p.chromaticities = Imf::Chromaticities({0.680f, 0.320f}, {0.265f, 0.690f}, {0.150f, 0.060f}, {0.3127f, 0.3290f});
    // Pixel 0 is 0.6 red with 0.2 green and blue; pixel 1 is 0.5 green with 0.1 red and blue.
    // FLOAT storage keeps these exact.
    p.value = [](int x, int, int c) { return x == 0 ? (c == 0 ? 0.6f : 0.2f) : (c == 1 ? 0.5f : 0.1f); };
    TEXRImage image;
    Load(image, WriteEXR(p));
    for (int x = 0; x < 2; ++x) {
        const double r = p.value(x, 0, 0), g = p.value(x, 0, 1), b = p.value(x, 0, 2);
        // The red and green rows have no blue term because the matrix's blue coefficients are zero
        // in those rows.
        const RGB8 want{ref::SRGBByte(1.2249401 * r - 0.2249404 * g), ref::SRGBByte(-0.0420569 * r + 1.0420571 * g),
                        ref::SRGBByte(-0.0196376 * r - 0.0786361 * g + 1.0982735 * b)};
        ExpectNear(PixelAt(image.Bitmap(), x, 0), want, 1);
    }
}

TEST(EXRImage, ChosenByContentThroughTheRegistry) {
    RegisterPlatformFormats();
    ExrPicture p;
    p.value = Light;
    const std::vector<uint8_t> bytes = WriteEXR(p);
    // The extensions include other formats' names, so the registry must choose the EXR class from
    // the bytes alone.
    for (const char* name : {"render.exr", "render.bin", "render.png"}) {
        auto graphic = TPicture::CreateGraphicForContent(name, bytes.data(), bytes.size());
        ASSERT_TRUE(graphic) << name;
        EXPECT_STREQ(graphic->ClassName(), "TEXRImage") << name;
    }
}

TEST(EXRImage, DamagedAndHostileFilesFailCleanly) {
    ExrPicture p;
    p.width = 64, p.height = 64;
    p.value = Light;
    const std::vector<uint8_t> good = WriteEXR(p);
    TEXRImage image;
    {
        // A first good load makes the picture 64 x 64; every failing load below must leave that
        // size in place.
        TMemoryStream in(good);
        image.LoadFromStream(in);
    }
    // Cuts range from only the first four bytes up to ten bytes short of the end. Each must throw
    // EInvalidGraphic and keep the earlier size.
    for (size_t cut : {size_t(4), size_t(30), size_t(200), good.size() / 2, good.size() - 10}) {
        SCOPED_TRACE(cut);
        TMemoryStream in(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        EXPECT_THROW(image.LoadFromStream(in), EInvalidGraphic);
        EXPECT_EQ(image.Width(), 64);
    }
    std::vector<uint8_t> noise = good;
    // Overwrites the second half of the file with the low byte of i * 131.
    for (size_t i = noise.size() / 2; i < noise.size(); ++i) noise[i] = uint8_t(i * 131);
    TMemoryStream in(noise);
    EXPECT_THROW(image.LoadFromStream(in), EInvalidGraphic);

    // A header of 60000 x 60000 with nothing after its offset table: refused by its size.
    const std::string path = TempPath("huge.exr");
    {
        Imf::Header header(60000, 60000);
        header.compression() = Imf::ZIP_COMPRESSION;
        header.channels().insert("R", Imf::Channel(Imf::HALF));
        // Scoped so that the writer closes the file before it is read back.
        Imf::OutputFile file(path.c_str(), header);
    }
    TMemoryStream huge(ReadWholeFile(path));
    try {
        image.LoadFromStream(huge);
        ADD_FAILURE() << "a hostile header was accepted";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "OpenEXR image is too large (60000 x 60000)");
    }
}
