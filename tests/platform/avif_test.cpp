/*
 * Tests the AVIF reader against files made by libavif's own encoder from the quadrant picture, so
 * the expected pixels come from the same colour table. EncodeAVIF turns the settings in AvifParams
 * into one still file: bit depth, alpha, lossless or lossy coding, rotation, mirror, crop, profile
 * and colour code points. Each test loads through a memory stream and checks the bitmap, its
 * reported depth and alpha, copies made with Assign, the saved file, and the errors raised on
 * damaged, oversized or empty input. The last test opens the file through the picture registry,
 * once by extension and once by content.
 */
#include <gtest/gtest.h>

#include <avif/avif.h>

#include <filesystem>

#include "platform/avif_image.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
#include "platform/stream.h"
#include "tests/platform/picture_test_util.h"
#include "tests/platform/quadrant_fixture.h"

using namespace zapic;
using namespace zapic::test;

namespace {

// The defaults give an 8-bit, opaque, lossless picture with no transform and no profile.
struct AvifParams {
    int depth = 8;
    bool alpha = false;
    bool lossless = true;
    int angle = -1;  // irot: anticlockwise quarter turns; -1 none
    int mirror = -1; // imir mode; -1 none
    bool cropLeftHalf = false; // clap
    std::vector<uint8_t> icc;
    int primaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED, transfer = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    const testing_util::RGB8* solid = nullptr; // one colour instead of the quadrants
};

// The quadrant picture encoded by libavif's own encoder.
std::vector<uint8_t> EncodeAVIF(const AvifParams& s) {
    // Lossless uses 4:4:4 and keeps every chroma sample; lossy uses 4:2:0, hence the larger
    // tolerance of its test case.
    avifImage* image = avifImageCreate(QuadWidth, QuadHeight, uint32_t(s.depth),
                                       s.lossless ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420);
    // The identity matrix stores R, G and B directly in the planes, so lossless coding returns the
    // exact values.
    if (s.lossless) image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
    image->yuvRange = AVIF_RANGE_FULL;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = uint32_t(s.depth);
    rgb.format = s.alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    avifRGBImageAllocatePixels(&rgb);
    const int channels = s.alpha ? 4 : 3;
    // top is the largest value at the depth: 255, 1023 or 4095.
    const uint32_t top = (1u << s.depth) - 1;
    for (int y = 0; y < QuadHeight; ++y)
        for (int x = 0; x < QuadWidth; ++x) {
            Rgba c = QuadrantColor(QuadrantAt(x, y), s.alpha);
            if (s.solid) c = {uint8_t(s.solid->r), uint8_t(s.solid->g), uint8_t(s.solid->b), 255};
            const uint8_t v[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < channels; ++i) {
                // Rounds to the nearest value: 255 maps to top, and 128 at 10 bits gives (128 x
                // 1023 + 127) / 255 = 514.
                uint32_t value = (v[i] * top + 127) / 255;
                if (s.depth == 8) rgb.pixels[size_t(y) * rgb.rowBytes + size_t(x) * channels + i] = uint8_t(value);
                else reinterpret_cast<uint16_t*>(rgb.pixels + size_t(y) * rgb.rowBytes)[x * channels + i] = uint16_t(value);
            }
        }
    EXPECT_EQ(avifImageRGBToYUV(image, &rgb), AVIF_RESULT_OK);
    avifRGBImageFreePixels(&rgb);
    if (s.angle >= 0) {
        image->transformFlags |= AVIF_TRANSFORM_IROT;
        image->irot.angle = uint8_t(s.angle);
    }
    if (s.mirror >= 0) {
        image->transformFlags |= AVIF_TRANSFORM_IMIR;
        image->imir.mode = uint8_t(s.mirror);
    }
    if (s.cropLeftHalf) {
        // The clean aperture's centre is given relative to the picture's centre.
        image->transformFlags |= AVIF_TRANSFORM_CLAP;
        // Width, height, horizontal offset and vertical offset, each a fraction over 1. The offset
        // of minus a quarter width moves the aperture's centre to the middle of the left half.
        image->clap = {uint32_t(QuadWidth / 2), 1, uint32_t(QuadHeight), 1, uint32_t(-QuadWidth / 4), 1, 0, 1};
    }
    if (!s.icc.empty()) avifImageSetProfileICC(image, s.icc.data(), s.icc.size());
    image->colorPrimaries = avifColorPrimaries(s.primaries);
    image->transferCharacteristics = avifTransferCharacteristics(s.transfer);
    avifEncoder* encoder = avifEncoderCreate();
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->maxThreads = 2;
    // Lossy coding uses quantizer 10, while alpha is always coded losslessly.
    int q = s.lossless ? AVIF_QUANTIZER_LOSSLESS : 10;
    encoder->minQuantizer = encoder->maxQuantizer = q;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    avifRWData out = AVIF_DATA_EMPTY;
    EXPECT_EQ(avifEncoderWrite(encoder, image, &out), AVIF_RESULT_OK);
    std::vector<uint8_t> file(out.data, out.data + out.size);
    avifRWDataFree(&out);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    return file;
}

void Load(TAVIFImage& avif, const std::vector<uint8_t>& file) {
    TMemoryStream stream(file);
    avif.LoadFromStream(stream);
}

} // namespace

TEST(Avif, DepthsAndAlphaComeOutAtEightBitsPerChannel) {
    struct Case {
        const char* name;
        int depth;
        bool alpha;
        bool lossless;
        int tolerance;
    } cases[] = {
        {"8-bit", 8, false, true, 1},         {"8-bit with alpha", 8, true, true, 1},
        {"10-bit", 10, false, true, 1},       {"10-bit with alpha", 10, true, true, 1},
        {"12-bit with alpha", 12, true, true, 1}, {"8-bit 4:2:0 lossy", 8, false, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAVIFImage avif;
        // Only depth, alpha and lossless change; every other setting keeps its default.
        Load(avif, EncodeAVIF({.depth = c.depth, .alpha = c.alpha, .lossless = c.lossless}));
        EXPECT_EQ(avif.BitDepth(), c.depth);
        EXPECT_EQ(avif.HasAlpha(), c.alpha);
        // The bitmap is 24-bit without alpha and 32-bit with it, whatever the source depth.
        EXPECT_EQ(avif.Bitmap().PixelFormat(), c.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
        ExpectQuadrants(avif.Bitmap(), c.alpha, c.tolerance, [](Point p) { return p; });
        TBitmap copy;
        // The copy goes through Assign, so the converted pixels must carry over as well.
        copy.Assign(avif);
        ExpectQuadrants(copy, c.alpha, c.tolerance, [](Point p) { return p; });
    }
}

TEST(Avif, RotationAndMirrorOfTheContainerAreApplied) {
    // Every irot from none to three quarter turns, combined with both imir modes and none: 15
    // files.
    for (int angle = -1; angle < 4; ++angle)
        for (int mirror = -1; mirror < 2; ++mirror) {
            SCOPED_TRACE("irot " + std::to_string(angle) + " imir " + std::to_string(mirror));
            TAVIFImage avif;
            Load(avif, EncodeAVIF({.alpha = true, .angle = angle, .mirror = mirror}));
            // The expected position is turned anticlockwise angle times first, then flipped: mode
            // 0 top to bottom, mode 1 left to right.
            ExpectQuadrants(avif.Bitmap(), true, 1, [&](Point p) {
                for (int i = 0; i < std::max(angle, 0); ++i) p = TurnAnticlockwise(p);
                if (mirror == 0) p = FlipTopBottom(p);
                if (mirror == 1) p = FlipLeftRight(p);
                return p;
            });
        }
}

TEST(Avif, TheCleanApertureCropsBeforeTheTurn) {
    TAVIFImage avif;
    Load(avif, EncodeAVIF({.angle = 3, .cropLeftHalf = true}));
    // The left half, red over blue, turned a quarter clockwise: blue left of red.
    ASSERT_EQ(avif.Width(), QuadHeight);
    ASSERT_EQ(avif.Height(), QuadWidth / 2);
    EXPECT_TRUE(Near(PixelOf(avif.Bitmap(), 4, 8), QuadrantColor(2, false), 1));
    EXPECT_TRUE(Near(PixelOf(avif.Bitmap(), QuadHeight - 4, 8), QuadrantColor(0, false), 1));
}

TEST(Avif, KeepsTheEmbeddedProfileAndTheFile) {
    std::vector<uint8_t> icc(200);
    // A 200-byte profile whose bytes are i x 7, each of which must come back unchanged.
    for (size_t i = 0; i < icc.size(); ++i) icc[i] = uint8_t(i * 7);
    std::vector<uint8_t> file = EncodeAVIF({.icc = icc});
    TAVIFImage avif;
    Load(avif, file);
    EXPECT_EQ(avif.IccProfile(), icc);
    TMemoryStream saved;
    avif.SaveToStream(saved);
    // The same size means the file is saved as it was loaded rather than encoded again.
    EXPECT_EQ(saved.Size(), int64_t(file.size()));
    TAVIFImage copy;
    copy.Assign(avif);
    ExpectQuadrants(copy.Bitmap(), false, 1, [](Point p) { return p; });
}

TEST(Avif, ColoursOfAProfileOrOfCICPBecomeSRGB) {
    using namespace testing_util;
    const RGB8 expected = P3ToSRGB(P3Red);
    struct Case {
        const char* name;
        AvifParams params;
        RGB8 want;
    } cases[] = {
        {"Display P3 profile", {.icc = DisplayP3Profile(), .solid = &P3Red}, expected},
        {"P3 primaries, sRGB transfer", {.primaries = 12, .transfer = 13, .solid = &P3Red}, expected},
        {"sRGB code points", {.primaries = 1, .transfer = 13, .solid = &P3Red}, P3Red},
        {"10 bits with the P3 profile", {.depth = 10, .icc = DisplayP3Profile(), .solid = &P3Red}, expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAVIFImage avif;
        Load(avif, EncodeAVIF(c.params));
        // Pixel (5,5) of a solid picture; a tolerance of 2 allows for rounding in the colour
        // conversion.
        ExpectNear(PixelAt(avif.Bitmap(), 5, 5), c.want, 2);
    }
}

TEST(Avif, ASequenceShowsItsFirstFrame) {
    avifEncoder* encoder = avifEncoderCreate();
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->minQuantizer = encoder->maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
    const testing_util::RGB8 colors[3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
    for (const testing_util::RGB8& c : colors) {
        avifImage* image = avifImageCreate(16, 16, 8, AVIF_PIXEL_FORMAT_YUV444);
        image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_RGB;
        avifRGBImageAllocatePixels(&rgb);
        for (size_t i = 0; i < size_t(16) * 16; ++i)
            rgb.pixels[3 * i] = uint8_t(c.r), rgb.pixels[3 * i + 1] = uint8_t(c.g), rgb.pixels[3 * i + 2] = uint8_t(c.b);
        ASSERT_EQ(avifImageRGBToYUV(image, &rgb), AVIF_RESULT_OK);
        avifRGBImageFreePixels(&rgb);
        // Each frame is added with a duration of 1, so all three go into one sequence.
        ASSERT_EQ(avifEncoderAddImage(encoder, image, 1, AVIF_ADD_IMAGE_FLAG_NONE), AVIF_RESULT_OK);
        avifImageDestroy(image);
    }
    avifRWData out = AVIF_DATA_EMPTY;
    ASSERT_EQ(avifEncoderFinish(encoder, &out), AVIF_RESULT_OK);
    std::vector<uint8_t> file(out.data, out.data + out.size);
    avifRWDataFree(&out);
    avifEncoderDestroy(encoder);
    TAVIFImage avif;
    Load(avif, file);
    // Only the first of the three colours may show.
    testing_util::ExpectNear(testing_util::PixelAt(avif.Bitmap(), 8, 8), colors[0], 1);
}

TEST(Avif, DamagedFilesFailCleanlyAndKeepThePicture) {
    const std::vector<uint8_t> good = EncodeAVIF({});
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad = {
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
        {"half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"last bytes missing", std::vector<uint8_t>(good.begin(), good.end() - 8)},
        {"not a file of this kind", std::vector<uint8_t>(300, 0x41)},
    };
    std::vector<uint8_t> zeroedBoxes = good;
    // Changing the first letter of each meta tag hides the box while keeping every length in
    // place.
    for (size_t at : FindAll(zeroedBoxes, "meta")) zeroedBoxes[at] = 'x';
    bad.emplace_back("no meta box", zeroedBoxes);
    TAVIFImage avif;
    Load(avif, good);
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Load(avif, bytes), EInvalidGraphic);
        // Each failure must leave the previously loaded picture untouched.
        ExpectQuadrants(avif.Bitmap(), false, 1, [](Point p) { return p; });
    }
    TMemoryStream empty;
    // An empty stream raises the same error.
    EXPECT_THROW(avif.LoadFromStream(empty), EInvalidGraphic);
}

TEST(Avif, HostileSizeFailsBeforeDecoding) {
    std::vector<uint8_t> file = EncodeAVIF({});
    // The declared size in the file is rewritten to 100000 x 100000.
    ClaimSize(file, 100000, 100000);
    TAVIFImage avif;
    try {
        Load(avif, file);
        ADD_FAILURE() << "a 100000 x 100000 picture was accepted";
    } catch (const EOutOfResources& e) {
        // The error message must name the claimed size.
        EXPECT_NE(std::string(e.what()).find("100000"), std::string::npos) << e.what();
    }
    // A fresh image stays empty after the failed load.
    EXPECT_TRUE(avif.Empty());
}

TEST(Avif, OpensThroughThePictureRegistry) {
    RegisterPlatformFormats();
    // The extension is upper case.
    auto path = std::filesystem::path(testing::TempDir()) / "zapic_avif_registry.AVIF";
    std::vector<uint8_t> file = EncodeAVIF({.alpha = true});
    WriteWholeFile(path.string(), file.data(), file.size());
    TPicture picture;
    picture.LoadFromFile(path.string());
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TAVIFImage");
    EXPECT_EQ(picture.Width(), QuadWidth);
    EXPECT_EQ(picture.Height(), QuadHeight);
    std::filesystem::remove(path);
    // Known by its content under a wrong name too.
    auto renamed = std::filesystem::path(testing::TempDir()) / "zapic_avif_registry.jpg";
    WriteWholeFile(renamed.string(), file.data(), file.size());
    // The content decides over the .jpg name.
    EXPECT_STREQ(TPicture::CreateGraphicForFile(renamed.string())->ClassName(), "TAVIFImage");
    std::filesystem::remove(renamed);
}
