/*
 * Builds WebP files with libwebp inside the test and loads them through TWebPImage. The checks
 * cover lossy, lossless and alpha pixels, the first frame of an animation, ICC and EXIF chunks,
 * rejection of broken input, and saving at two qualities. Rows makes the source pixels, which also
 * serve as the expected values. Lossy and Lossless encode them, and Take copies libwebp's output
 * into a vector and frees it. WithChunks adds ICCP and EXIF chunks through the mux API, and Load
 * feeds bytes to an image through a memory stream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <webp/encode.h>
#include <webp/mux.h>

#include "picture_test_util.h"
#include "platform/exceptions.h"
#include "platform/webp_image.h"
#include "platform/stream.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

// Top-down BGRA rows of a picture whose pixels are a function of their place.
std::vector<uint8_t> Rows(int width, int height, bool alpha) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Blue follows x and green follows y, from 0 to 255, with red fixed at 160. Width and
            // height must each be at least 2, since the code divides by width - 1 and height - 1.
            // For example, width 33 with x = 32 gives 32 * 255 / 32 = 255.
            rows.insert(rows.end(), {uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)), 160});
            // Never fully transparent: lossy encoders may change the colour under alpha 0.
            if (alpha) rows.push_back(uint8_t(100 + (x * 40 + y * 20) % 156));
        }
    return rows;
}

std::vector<uint8_t> Take(uint8_t* output, size_t size) {
    // Copies libwebp's output and frees it with WebPFree, so the caller owns only the vector.
    std::vector<uint8_t> bytes(output, output + size);
    WebPFree(output);
    return bytes;
}

std::vector<uint8_t> Lossy(int width, int height, bool alpha) {
    uint8_t* out = nullptr;
    std::vector<uint8_t> rows = Rows(width, height, alpha);
    // Both encode at quality 90. Without alpha the rows hold three bytes per pixel, so the stride
    // is width * 3.
    size_t size = alpha ? WebPEncodeBGRA(rows.data(), width, height, width * 4, 90, &out)
                        : WebPEncodeBGR(rows.data(), width, height, width * 3, 90, &out);
    return Take(out, size);
}

std::vector<uint8_t> Lossless(int width, int height) {
    uint8_t* out = nullptr;
    std::vector<uint8_t> rows = Rows(width, height, true);
    return Take(out, WebPEncodeLosslessBGRA(rows.data(), width, height, width * 4, &out));
}

std::vector<uint8_t> WithChunks(const std::vector<uint8_t>& file, const std::vector<uint8_t>& icc,
                                const std::vector<uint8_t>& exif) {
    WebPData in{file.data(), file.size()};
    // The last argument 1 makes the mux copy the file's bytes. The chunks set below are copied the
    // same way.
    WebPMux* mux = WebPMuxCreate(&in, 1);
    WebPData chunk;
    if (!icc.empty()) {
        chunk = {icc.data(), icc.size()};
        WebPMuxSetChunk(mux, "ICCP", &chunk, 1);
    }
    if (!exif.empty()) {
        chunk = {exif.data(), exif.size()};
        WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
    }
    WebPData assembled;
    WebPMuxAssemble(mux, &assembled);
    std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    // The assembled bytes are copied into the vector before WebPDataClear releases them.
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

void Load(TWebPImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
}

} // namespace

TEST(WebPImage, LossyLosslessAndAlphaDecode) {
    // Lossy files may differ from the source by up to 12 levels per colour, while lossless files
    // must match exactly.
    const int w = 33, h = 17;
    const std::vector<uint8_t> expected = Rows(w, h, true);
    struct {
        const char* what;
        std::vector<uint8_t> file;
        bool alpha;
        int tolerance;
    } cases[] = {
        {"lossy", Lossy(w, h, false), false, 12},
        {"lossy with alpha", Lossy(w, h, true), true, 12},
        {"lossless", Lossless(w, h), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWebPImage image;
        Load(image, c.file);
        ASSERT_EQ(image.Width(), w);
        ASSERT_EQ(image.Height(), h);
        EXPECT_EQ(image.Transparent(), c.alpha);
        EXPECT_FALSE(image.Animated());
        const TBitmap& b = image.Bitmap();
        // Opaque results are 3 bytes per pixel and transparent ones 4, while the expected rows
        // always use 4.
        const int bytes = c.alpha ? 4 : 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* got = b.ScanLine(y) + x * bytes;
                // The expected pixels come from the alpha version of Rows. Its colour bytes equal
                // those of the opaque version, because alpha is only appended.
                const uint8_t* want = expected.data() + (size_t(y) * w + x) * 4;
                for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(got[ch], want[ch], c.tolerance) << x << "," << y;
                // Alpha is kept losslessly by both kinds.
                if (c.alpha) {
                    ASSERT_EQ(got[3], want[3]) << x << "," << y;
                }
            }
    }
}

TEST(WebPImage, AnAnimationShowsItsFirstFrame) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(8, 6, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    // ARGB words: 0xFFFF0000 is opaque red and 0xFF0000FF opaque blue.
    for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) { // red, then blue
        WebPPicture frame;
        WebPPictureInit(&frame);
        frame.use_argb = 1;
        frame.width = 8, frame.height = 6;
        WebPPictureAlloc(&frame);
        for (int i = 0; i < 8 * 6; ++i) frame.argb[i] = colour;
        ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &frame, timestamp, &config));
        WebPPictureFree(&frame);
        timestamp += 100;
    }
    // A null frame ends the animation. Its timestamp gives the last frame its duration.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    std::vector<uint8_t> file(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);

    TWebPImage image;
    Load(image, file);
    EXPECT_TRUE(image.Animated());
    ASSERT_EQ(image.Width(), 8);
    EXPECT_FALSE(image.Transparent()) << "an opaque first frame needs no alpha";
    // Pixel (3, 3) must be exactly the first frame's red.
    ExpectNear(PixelAt(image.Bitmap(), 3, 3), {255, 0, 0}, 0);
}

TEST(WebPImage, ProfileAndExifChunksDecideColoursAndOrientation) {
    // Lossless, left half P3 red, right half black, turned 180 degrees by the EXIF chunk.
    std::vector<uint8_t> rows;
    // Rows are stored as BGR. The three left columns hold P3 red and the three right columns
    // black.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            rows.insert(rows.end(), x < 3 ? std::initializer_list<uint8_t>{uint8_t(P3Red.b), uint8_t(P3Red.g), uint8_t(P3Red.r)}
                                          : std::initializer_list<uint8_t>{0, 0, 0});
    uint8_t* out = nullptr;
    // The stride is 6 pixels times 3 bytes, which is 18.
    std::vector<uint8_t> plain = Take(out, WebPEncodeLosslessBGR(rows.data(), 6, 4, 18, &out));
    const std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    TWebPImage image;
    Load(image, WithChunks(plain, DisplayP3Profile(), exif));
    ASSERT_EQ(image.Width(), 6);
    // After the half turn, the red left half lies on the right. So (5, 0) must be P3 red converted
    // to sRGB within 2 levels, and (0, 0) must be black.
    ExpectNear(PixelAt(image.Bitmap(), 5, 0), P3ToSRGB(P3Red), 2);
    ExpectNear(PixelAt(image.Bitmap(), 0, 0), {0, 0, 0}, 0);
}

TEST(WebPImage, DamagedTruncatedAndHostileFilesFailCleanly) {
    const std::vector<uint8_t> good = Lossy(64, 48, false);
    TWebPImage image;
    Load(image, good);
    // Every shortened copy must throw. The image must keep the 64-pixel-wide picture it already
    // holds rather than being left half loaded.
    for (size_t cut : {size_t(12), size_t(30), good.size() / 2, good.size() - 3}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(Load(image, std::vector<uint8_t>(good.begin(), good.begin() + long(cut))), EInvalidGraphic);
        EXPECT_EQ(image.Width(), 64);
    }
    std::vector<uint8_t> damaged = Lossless(64, 48);
    // Flips bits in every fifth byte from offset 40 onward, leaving the first 40 bytes intact.
    for (size_t i = 40; i < damaged.size(); i += 5) damaged[i] ^= 0xA5;
    EXPECT_THROW(Load(image, damaged), EInvalidGraphic);

    // An extended header claiming a 100000 x 100000 canvas, with nothing after it.
    std::vector<uint8_t> hostile = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                                    0, 0, 0, 0};
    // The refusal must come from the header's size alone, as EOutOfResources naming both
    // dimensions, although no image data follows.
    for (int i = 0; i < 2; ++i) hostile.insert(hostile.end(), {0x9F, 0x86, 0x01}); // 99999 = size - 1
    try {
        Load(image, hostile);
        ADD_FAILURE() << "a hostile header was accepted";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "WebP image is too large (100000 x 100000)");
    }
    EXPECT_EQ(image.Width(), 64);
}

TEST(WebPImage, WritingUsesTheQualityAndKeepsAlpha) {
    TBitmap b = Solid(20, 10, {200, 100, 50}, TPixelFormat::pf32bit);
    b.SetAlphaFormat(TAlphaFormat::afDefined);
    // Byte 4 * 7 + 3 is the alpha of pixel 7 in row 5, making that one pixel fully transparent.
    b.ScanLine(5)[4 * 7 + 3] = 0;
    TWebPImage out;
    out.Assign(b);
    std::vector<size_t> sizes;
    // Each quality is saved and read back. The transparent pixel and its opaque neighbour must
    // keep their alpha exactly. The colour may drift by up to 30 at quality 10 and by up to 8 at
    // quality 95.
    for (int quality : {10, 95}) {
        out.SetCompressionQuality(quality);
        TMemoryStream stream;
        out.SaveToStream(stream);
        sizes.push_back(size_t(stream.Size()));
        TWebPImage back;
        Load(back, stream.Bytes());
        ASSERT_TRUE(back.Transparent());
        EXPECT_EQ(back.Bitmap().ScanLine(5)[4 * 7 + 3], 0);
        EXPECT_EQ(back.Bitmap().ScanLine(4)[4 * 7 + 3], 255);
        ExpectNear(PixelAt(back.Bitmap(), 2, 2), {200, 100, 50}, quality < 50 ? 30 : 8);
    }
    EXPECT_LT(sizes[0], sizes[1]) << "a lower quality makes a smaller file";
}
