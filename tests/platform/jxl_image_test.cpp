/*
 * Decodes JPEG XL files made with libjxl's own encoder through TJXLImage and checks the result. It
 * covers lossless and lossy colour, grey and alpha pixels in the 24- or 32-bit BGR(A) bitmap,
 * orientation and ICC conversion to sRGB, and failures on truncated or damaged data. A failed load
 * must throw and keep the image loaded before it. A hand-built codestream header that declares an
 * enormous size must be refused with EOutOfResources and a message giving the size.
 */
#include <gtest/gtest.h>

#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include "picture_test_util.h"
#include "platform/exceptions.h"
#include "platform/jxl_image.h"
#include "platform/stream.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

struct JXLSpec {
    // The odd default size avoids dimensions that are multiples of common block sizes.
    int width = 19, height = 11;
    int channels = 3; // 1 grey, 3 RGB, 4 RGBA
    bool lossless = true;
    int orientation = 1;
    std::vector<uint8_t> icc;
    // Top-down samples, `channels` per pixel.
    std::vector<uint8_t> pixels;
};

// Files made with libjxl's own encoder.
std::vector<uint8_t> EncodeJXL(const JXLSpec& s) {
    JxlEncoderPtr enc = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    // Alpha is declared both in alpha_bits and as one extra channel when there are four channels.
    info.xsize = uint32_t(s.width), info.ysize = uint32_t(s.height);
    info.bits_per_sample = 8;
    info.num_color_channels = s.channels == 1 ? 1 : 3;
    info.alpha_bits = s.channels == 4 ? 8 : 0;
    info.num_extra_channels = s.channels == 4 ? 1 : 0;
    info.uses_original_profile = s.lossless;
    info.orientation = JxlOrientation(s.orientation);
    EXPECT_EQ(JxlEncoderSetBasicInfo(enc.get(), &info), JXL_ENC_SUCCESS);
    if (s.icc.empty()) {
        JxlColorEncoding srgb;
        // Without an ICC profile the file is tagged sRGB, using the grey variant when there is one
        // channel.
        JxlColorEncodingSetToSRGB(&srgb, s.channels == 1);
        EXPECT_EQ(JxlEncoderSetColorEncoding(enc.get(), &srgb), JXL_ENC_SUCCESS);
    } else {
        EXPECT_EQ(JxlEncoderSetICCProfile(enc.get(), s.icc.data(), s.icc.size()), JXL_ENC_SUCCESS);
    }
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    // Lossless keeps the samples exactly; otherwise distance 1.0 allows a small loss.
    if (s.lossless) JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    else JxlEncoderSetFrameDistance(settings, 1.0f);
    const JxlPixelFormat format{uint32_t(s.channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    EXPECT_EQ(JxlEncoderAddImageFrame(settings, &format, s.pixels.data(), s.pixels.size()), JXL_ENC_SUCCESS);
    JxlEncoderCloseInput(enc.get());
    std::vector<uint8_t> out(4096);
    uint8_t* next = out.data();
    size_t avail = out.size();
    for (;;) {
        // Output goes into the buffer until the encoder stops asking for more room; any other
        // status ends the loop and must be success.
        JxlEncoderStatus status = JxlEncoderProcessOutput(enc.get(), &next, &avail);
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            EXPECT_EQ(status, JXL_ENC_SUCCESS);
            break;
        }
        // The written length is taken before resize, since the buffer may move. For example, after
        // 4096 bytes the buffer grows to 8192, next points 4096 bytes in and 4096 bytes remain.
        size_t used = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    // Shrinks to the bytes actually written.
    out.resize(size_t(next - out.data()));
    return out;
}

std::vector<uint8_t> Pattern(int width, int height, int channels) {
    std::vector<uint8_t> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p.push_back(c == 3 ? uint8_t(x == 0 ? 0 : 100 + x * 7) : uint8_t(40 + x * 5 + y * 5 + c * 30));
    return p;
}

void Load(TJXLImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
}

} // namespace

TEST(JXLImage, LosslessLossyGreyAndAlphaDecode) {
    const struct {
        const char* what;
        int channels;
        bool lossless;
        int tolerance;
    } cases[] = {
        {"lossless RGB", 3, true, 0},
        {"lossy RGB", 3, false, 12},
        {"lossless RGBA", 4, true, 0},
        {"lossless grey", 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JXLSpec s;
        s.channels = c.channels;
        s.lossless = c.lossless;
        s.pixels = Pattern(s.width, s.height, c.channels);
        TJXLImage image;
        ASSERT_NO_THROW(Load(image, EncodeJXL(s)));
        ASSERT_EQ(image.Width(), s.width);
        ASSERT_EQ(image.Height(), s.height);
        // Only the four-channel file is reported transparent.
        EXPECT_EQ(image.Transparent(), c.channels == 4);
        const TBitmap& b = image.Bitmap();
        // Four bytes per pixel when there is alpha, otherwise three.
        const int bytes = c.channels == 4 ? 4 : 3;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint8_t* got = b.ScanLine(y) + x * bytes;
                const uint8_t* want = s.pixels.data() + (size_t(y) * s.width + x) * size_t(c.channels);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(got[2 - ch], want[c.channels == 1 ? 0 : ch], c.tolerance) << x << "," << y;
                if (c.channels == 4) {
                    ASSERT_EQ(got[3], want[3]) << x << "," << y;
                }
            }
    }
}

TEST(JXLImage, OrientationAndProfileAreApplied) {
    JXLSpec s;
    s.width = 6, s.height = 4;
    // The left half, x below 3, is Display P3 red. After the clockwise turn those columns become
    // the top three rows of the 4 x 6 result.
    s.orientation = 6; // turn clockwise
    s.icc = DisplayP3Profile();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int v : x < 3 ? std::vector<int>{P3Red.r, P3Red.g, P3Red.b} : std::vector<int>{0, 0, 0})
                s.pixels.push_back(uint8_t(v));
    TJXLImage image;
    Load(image, EncodeJXL(s));
    ASSERT_EQ(image.Width(), 4);
    ASSERT_EQ(image.Height(), 6);
    // The red must have been converted from the embedded profile to sRGB, within 2 per channel.
    ExpectNear(PixelAt(image.Bitmap(), 1, 1), P3ToSRGB(P3Red), 2);
    ExpectNear(PixelAt(image.Bitmap(), 1, 5), {0, 0, 0}, 0);
}

TEST(JXLImage, DamagedTruncatedAndHostileFilesFailCleanly) {
    JXLSpec s;
    s.width = 64, s.height = 48;
    s.lossless = false;
    s.pixels = Pattern(64, 48, 3);
    const std::vector<uint8_t> good = EncodeJXL(s);
    TJXLImage image;
    // Loading a good file first shows that the failed loads below keep the previous image, with
    // its width of 64.
    Load(image, good);
    for (size_t cut : {size_t(2), size_t(12), good.size() / 2, good.size() - 2}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(Load(image, std::vector<uint8_t>(good.begin(), good.begin() + long(cut))), EInvalidGraphic);
        EXPECT_EQ(image.Width(), 64);
    }
    std::vector<uint8_t> damaged = good;
    // Flips bits in every third byte from offset 20 on.
    for (size_t i = 20; i < damaged.size(); i += 3) damaged[i] ^= 0x3C;
    EXPECT_THROW(Load(image, damaged), EInvalidGraphic);

    // A bare codestream header: not small, height - 1 = 99999 in 30 bits, ratio 1:1, default
    // metadata. Bits are written from the lowest up.
    std::vector<uint8_t> hostile = {0xFF, 0x0A};
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint64_t value, int n) {
        // Each field is packed above the bits already written. The five fields take 37 bits, and
        // the loop below writes all 8 bytes, least significant first.
        bits |= value << count;
        count += n;
    };
    put(0, 1);     // not small
    put(3, 2);     // selector: 30 bits follow
    put(99999, 30);
    put(1, 3);     // width from the ratio 1:1
    put(1, 1);     // all metadata default
    for (int i = 0; i < 8; ++i) hostile.push_back(uint8_t(bits >> (8 * i)));
    try {
        Load(image, hostile);
        ADD_FAILURE() << "a hostile header was accepted";
    } catch (const EOutOfResources& e) {
        // Height 99999 + 1 with a 1:1 ratio gives a 100000 x 100000 picture, refused before
        // decoding starts.
        EXPECT_STREQ(e.what(), "JPEG XL image is too large (100000 x 100000)");
    }
    EXPECT_EQ(image.Width(), 64);
}
