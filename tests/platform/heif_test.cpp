/*
 * Encodes a four-quadrant test picture with libheif (and with libavif for AV1), loads the bytes
 * into THEIFImage through a memory stream, and checks depth, alpha, orientation, colour handling,
 * failure handling and the picture registry. Each test builds a file from HeifParams or from
 * libavif's settings, hands it to Load, and compares the decoded bitmap with ExpectQuadrants,
 * whose last argument maps each quadrant's upright position to where it should be shown. Every
 * lossy comparison shares LossyTolerance, and the damaged-file tests need an earlier good load to
 * stay in place after a failed one.
 */
#include <gtest/gtest.h>

#include <avif/avif.h>
#include <libheif/heif.h>

#include <filesystem>

#include "platform/exceptions.h"
#include "platform/heif_image.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
#include "platform/stream.h"
#include "tests/platform/picture_test_util.h"
#include "tests/platform/quadrant_fixture.h"

using namespace zapic;
using namespace zapic::test;

namespace {

// The defaults give an 8-bit HEVC picture without alpha, upright and without colour information;
// tests set fields by designated initializers, which C++ requires in declaration order.
struct HeifParams {
    heif_compression_format codec = heif_compression_HEVC;
    int depth = 8;
    bool alpha = false;
    int orientation = 1; // as EXIF
    std::vector<uint8_t> icc;
    // The transfer code is written only when primaries is non-zero, since both go into the same
    // nclx profile.
    int primaries = 0, transfer = 0; // nclx, when not 0
    bool premultiplied = false;      // the colour values are stored multiplied by alpha
    // When set, every pixel gets this colour with alpha 255, even if alpha is on.
    const testing_util::RGB8* solid = nullptr; // one colour instead of the quadrants
};

// libheif's writer callback: appends each chunk to the vector passed as userdata and always
// reports success.
heif_error Write(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The quadrant picture encoded by libheif's own encoder (x265 for HEVC, aom for AV1).
std::vector<uint8_t> EncodeHEIF(const HeifParams& s) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    EXPECT_EQ(heif_context_get_encoder_for_format(context, s.codec, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 95);
    // Above 8 bits every sample takes two bytes, low byte first, which the plane filling below
    // follows.
    heif_chroma chroma = s.depth == 8 ? (s.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB)
                                      : (s.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE);
    heif_image* image = nullptr;
    EXPECT_EQ(heif_image_create(QuadWidth, QuadHeight, heif_colorspace_RGB, chroma, &image).code, heif_error_Ok);
    EXPECT_EQ(heif_image_add_plane(image, heif_channel_interleaved, QuadWidth, QuadHeight, s.depth).code, heif_error_Ok);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = s.alpha ? 4 : 3;
    // The largest code at this depth, e.g. 1023 for 10 bits.
    const uint32_t top = (1u << s.depth) - 1;
    for (int y = 0; y < QuadHeight; ++y)
        for (int x = 0; x < QuadWidth; ++x) {
            Rgba c = QuadrantColor(QuadrantAt(x, y), s.alpha);
            if (s.solid) c = {uint8_t(s.solid->r), uint8_t(s.solid->g), uint8_t(s.solid->b), 255};
            const uint8_t v[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < channels; ++i) {
                // Rescales an 8-bit value to the depth with rounding: 128 at 10 bits gives (128 ×
                // 1023 + 127) / 255 = 514, and 255 gives 1023 exactly.
                uint32_t value = (v[i] * top + 127) / 255;
                // Premultiplies with rounding: 255 with alpha 85 becomes (255 × 85 + 127) / 255 =
                // 85. Alpha itself is left straight.
                if (s.premultiplied && i < 3) value = (value * c.a + 127) / 255;
                // The stride is in bytes, so the row offset does not depend on the depth.
                uint8_t* row = plane + size_t(y) * size_t(stride);
                if (s.depth == 8) {
                    row[x * channels + i] = uint8_t(value);
                } else {
                    row[2 * (x * channels + i)] = uint8_t(value);
                    row[2 * (x * channels + i) + 1] = uint8_t(value >> 8);
                }
            }
        }
    // Marks the image so libheif records that its colours are multiplied by alpha.
    if (s.premultiplied) heif_image_set_premultiplied_alpha(image, 1);
    if (!s.icc.empty()) heif_image_set_raw_color_profile(image, "prof", s.icc.data(), s.icc.size());
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(s.orientation);
    heif_color_profile_nclx* nclx = nullptr;
    if (s.primaries) {
        nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(s.primaries));
        heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(s.transfer));
        heif_nclx_color_profile_set_matrix_coefficients(nclx, 6);
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image, nclx);
        // Without these libheif writes the colours into the HEVC stream only, where it does not
        // read them back.
        options->output_nclx_profile = nclx;
        // Lets the nclx profile be written into the container as well.
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    heif_error encoded = heif_context_encode_image(context, image, encoder, options, nullptr);
    EXPECT_EQ(encoded.code, heif_error_Ok) << encoded.message;
    heif_encoding_options_free(options);
    // Freed only after encoding, because the options still pointed at it while encoding.
    if (nclx) heif_nclx_color_profile_free(nclx);
    std::vector<uint8_t> file;
    // Version 1 of the writer interface; the file vector reaches Write as its userdata.
    heif_writer writer{1, Write};
    EXPECT_EQ(heif_context_write(context, &writer, &file).code, heif_error_Ok);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return file;
}

// The quadrant picture as an AVIF file, which is a HEIF file too, by libavif's encoder: for
// what libheif's AV1 encoder cannot write here (10 bits), and to cross-check the transforms.
std::vector<uint8_t> EncodeWithLibavif(int depth, int angle, int mirror) {
    // 4:4:4 so the colours are not subsampled before coding.
    avifImage* image = avifImageCreate(QuadWidth, QuadHeight, uint32_t(depth), AVIF_PIXEL_FORMAT_YUV444);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.depth = uint32_t(depth);
    avifRGBImageAllocatePixels(&rgb);
    const uint32_t top = (1u << depth) - 1;
    for (int y = 0; y < QuadHeight; ++y)
        for (int x = 0; x < QuadWidth; ++x) {
            Rgba c = QuadrantColor(QuadrantAt(x, y), false);
            const uint8_t v[3] = {c.r, c.g, c.b};
            for (int i = 0; i < 3; ++i) {
                uint32_t value = (v[i] * top + 127) / 255;
                // Above 8 bits the samples are stored as 16-bit values in the machine's byte
                // order.
                if (depth == 8) rgb.pixels[size_t(y) * rgb.rowBytes + size_t(x) * 3 + i] = uint8_t(value);
                else reinterpret_cast<uint16_t*>(rgb.pixels + size_t(y) * rgb.rowBytes)[x * 3 + i] = uint16_t(value);
            }
        }
    EXPECT_EQ(avifImageRGBToYUV(image, &rgb), AVIF_RESULT_OK);
    avifRGBImageFreePixels(&rgb);
    // A negative angle or mirror leaves the box out; the comma operator sets the flag and the
    // value in one statement.
    if (angle >= 0) image->transformFlags |= AVIF_TRANSFORM_IROT, image->irot.angle = uint8_t(angle);
    if (mirror >= 0) image->transformFlags |= AVIF_TRANSFORM_IMIR, image->imir.mode = uint8_t(mirror);
    avifEncoder* encoder = avifEncoderCreate();
    encoder->speed = AVIF_SPEED_FASTEST;
    // A fixed low quantizer keeps the coding error within LossyTolerance.
    encoder->minQuantizer = encoder->maxQuantizer = 4;
    avifRWData out = AVIF_DATA_EMPTY;
    EXPECT_EQ(avifEncoderWrite(encoder, image, &out), AVIF_RESULT_OK);
    std::vector<uint8_t> file(out.data, out.data + out.size);
    avifRWDataFree(&out);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    return file;
}

// Exceptions from LoadFromStream reach the caller, which the failure tests depend on.
void Load(THEIFImage& heif, const std::vector<uint8_t>& file) {
    TMemoryStream stream(file);
    heif.LoadFromStream(stream);
}

// x265 and aom at high quality, 4:2:0, with the quadrants' edges on block edges.
constexpr int LossyTolerance = 10;

} // namespace

// Every result is checked twice: as the decoded bitmap and after Assign copies it into a TBitmap,
// so both paths deliver 8 bits per channel.
TEST(Heif, CodecsAndDepthsComeOutAtEightBitsPerChannel) {
    struct Case {
        const char* name;
        int depth;
        bool alpha;
        std::vector<uint8_t> file;
    } cases[] = {
        {"HEVC 8-bit", 8, false, EncodeHEIF({})},
        {"HEVC 8-bit with alpha", 8, true, EncodeHEIF({.alpha = true})},
        {"HEVC 10-bit", 10, false, EncodeHEIF({.depth = 10})},
        {"HEVC 12-bit with alpha", 12, true, EncodeHEIF({.depth = 12, .alpha = true})},
        {"AV1 8-bit with alpha", 8, true, EncodeHEIF({.codec = heif_compression_AV1, .alpha = true})},
        {"AV1 12-bit", 12, false, EncodeHEIF({.codec = heif_compression_AV1, .depth = 12})},
        {"AV1 10-bit by libavif", 10, false, EncodeWithLibavif(10, -1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THEIFImage heif;
        Load(heif, c.file);
        EXPECT_EQ(heif.BitDepth(), c.depth);
        EXPECT_EQ(heif.HasAlpha(), c.alpha);
        // The identity mapping: the picture is upright.
        ExpectQuadrants(heif.Bitmap(), c.alpha, LossyTolerance, [](Point p) { return p; });
        TBitmap copy;
        copy.Assign(heif);
        ExpectQuadrants(copy, c.alpha, LossyTolerance, [](Point p) { return p; });
    }
}

// Colours stored multiplied by alpha come out straight, as every 32-bit picture here is held.
TEST(Heif, PremultipliedAlphaComesOutStraight) {
    THEIFImage heif;
    // The quadrant colours are premultiplied while encoding, so the decoder has to divide them
    // back.
    Load(heif, EncodeHEIF({.alpha = true, .premultiplied = true}));
    // Dividing by alpha magnifies the coding error of the 1/3 quadrant three times.
    ExpectQuadrants(heif.Bitmap(), true, 3 * LossyTolerance, [](Point p) { return p; });
    int x, y;
    // Quadrant 2's centre, whose blue stays above 150 only once it has been divided by alpha
    // again.
    QuadrantCentre(2, x, y);
    EXPECT_GT(PixelOf(heif.Bitmap(), x, y).b, 150) << "left multiplied by alpha";
}

TEST(Heif, TheEightOrientationsOfTheContainerAreApplied) {
    // Every EXIF orientation from 1 to 8; ShowUpright gives where each upright point appears.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        THEIFImage heif;
        Load(heif, EncodeHEIF({.alpha = true, .orientation = orientation}));
        ExpectQuadrants(heif.Bitmap(), true, LossyTolerance, [&](Point p) { return ShowUpright(p, orientation); });
    }
}

// The same boxes written by the other library: libheif must read libavif's rotation and
// mirror as libavif means them.
TEST(Heif, RotationAndMirrorWrittenByLibavifAgree) {
    // Quarter turns of 1 and 3, both mirror axes, and rotation combined with mirroring.
    for (auto [angle, mirror] : {std::pair{1, -1}, {3, -1}, {-1, 0}, {-1, 1}, {1, 1}, {3, 0}}) {
        SCOPED_TRACE("irot " + std::to_string(angle) + " imir " + std::to_string(mirror));
        std::vector<uint8_t> file = EncodeWithLibavif(8, angle, mirror);

        THEIFImage heif;
        Load(heif, file);
        ExpectQuadrants(heif.Bitmap(), false, LossyTolerance, [&](Point p) {
            // The expected position turns anticlockwise once per unit of angle, then mirrors; a
            // negative angle means no turn.
            for (int i = 0; i < std::max(angle, 0); ++i) p = TurnAnticlockwise(p);
            if (mirror == 0) p = FlipTopBottom(p);
            if (mirror == 1) p = FlipLeftRight(p);
            return p;
        });
    }
}

TEST(Heif, KeepsTheEmbeddedProfileAndTheFile) {
    // A recognisable byte pattern that wraps at 256; it is not a valid profile, and only has to
    // come back unchanged.
    std::vector<uint8_t> icc(200);
    for (size_t i = 0; i < icc.size(); ++i) icc[i] = uint8_t(i * 5);
    std::vector<uint8_t> file = EncodeHEIF({.icc = icc});
    THEIFImage heif;
    Load(heif, file);
    EXPECT_EQ(heif.IccProfile(), icc);
    TMemoryStream saved;
    heif.SaveToStream(saved);
    // Saving writes the loaded file back, so its size matches the encoded bytes.
    EXPECT_EQ(saved.Size(), int64_t(file.size()));
}

TEST(Heif, ColoursOfAProfileOrOfNclxBecomeSRGB) {
    using namespace testing_util;
    // What the P3 red becomes in sRGB, expected from both the embedded profile and the P3 nclx
    // code points.
    const RGB8 expected = P3ToSRGB(P3Red);
    struct Case {
        const char* name;
        HeifParams params;
        RGB8 want;
    } cases[] = {
        {"Display P3 profile", {.icc = DisplayP3Profile(), .solid = &P3Red}, expected},
        {"P3 primaries, sRGB transfer", {.primaries = 12, .transfer = 13, .solid = &P3Red}, expected},
        {"sRGB code points", {.primaries = 1, .transfer = 13, .solid = &P3Red}, P3Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THEIFImage heif;
        Load(heif, EncodeHEIF(c.params));
        ExpectNear(PixelAt(heif.Bitmap(), 5, 5), c.want, 4);
    }
}

TEST(Heif, DamagedFilesFailCleanlyAndKeepThePicture) {
    // Each damaged file is cut from or rewritten from this good one.
    const std::vector<uint8_t> good = EncodeHEIF({});
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad = {
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
        {"half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"last bytes missing", std::vector<uint8_t>(good.begin(), good.end() - 8)},
        {"not a file of this kind", std::vector<uint8_t>(300, 0x41)},
    };
    std::vector<uint8_t> noMeta = good;
    // Renaming every "meta" occurrence hides the box the file needs to be read.
    for (size_t at : FindAll(noMeta, "meta")) noMeta[at] = 'x';
    bad.emplace_back("no meta box", noMeta);
    // A good picture is loaded first so each failed load must leave it intact.
    THEIFImage heif;
    Load(heif, good);
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        // Each damaged file must raise EInvalidGraphic, not crash or hand back a partial picture.
        EXPECT_THROW(Load(heif, bytes), EInvalidGraphic);
        ExpectQuadrants(heif.Bitmap(), false, LossyTolerance, [](Point p) { return p; });
    }
}

// Found by fuzzing: libheif hands over the nclx profile it allocated even when it reports the
// transfer code unknown. The file must open or fail cleanly (and, in the sanitizer build,
// leave nothing behind).
TEST(Heif, AnUnknownNclxTransferLeavesNothingBehind) {
    THEIFImage heif;
    TFileStream stream(std::string(ZAPIC_TEST_DATA) + "/unknown_nclx_transfer.heif", fmOpenRead);
    // Either opening or failing with EInvalidGraphic is accepted, as long as the picture's state
    // agrees with the outcome.
    try {
        heif.LoadFromStream(stream);
        EXPECT_FALSE(heif.Empty());
    } catch (const EInvalidGraphic&) {
        EXPECT_TRUE(heif.Empty());
    }
}

// Found by fuzzing: a 16 x 24 picture whose grid asks for a 24681 x 27759 canvas, which
// libheif 1.15 would clear whole before decoding a tile.
TEST(Heif, AGridCanvasBeyondThePixelBudgetFailsAtOnce) {
    THEIFImage heif;
    TFileStream stream(std::string(ZAPIC_TEST_DATA) + "/grid_canvas_beyond_budget.heif", fmOpenRead);
    // The canvas size alone must reject the file, as EOutOfResources, before any tile is decoded.
    EXPECT_THROW(heif.LoadFromStream(stream), EOutOfResources);
    EXPECT_TRUE(heif.Empty());
}

TEST(Heif, HostileSizeFailsBeforeDecoding) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        std::vector<uint8_t> file = EncodeHEIF({.alpha = alpha});
        // Rewrites the size recorded in the file without changing the coded data.
        ClaimSize(file, 100000, 100000);
        THEIFImage heif;
        try {
            Load(heif, file);
            ADD_FAILURE() << "a 100000 x 100000 picture was accepted";
        } catch (const EOutOfResources& e) {
            // The message has to name the size that was refused.
            EXPECT_NE(std::string(e.what()).find("100000"), std::string::npos) << e.what();
        }
        // A refused file leaves the picture empty.
        EXPECT_TRUE(heif.Empty());
    }
}

TEST(Heif, OpensThroughThePictureRegistry) {
    // Registers the formats so TPicture can find THEIFImage.
    RegisterPlatformFormats();
    auto path = std::filesystem::path(testing::TempDir()) / "zapic_heif_registry.heic";
    std::vector<uint8_t> file = EncodeHEIF({.orientation = 6});
    WriteWholeFile(path.string(), file.data(), file.size());
    TPicture picture;
    picture.LoadFromFile(path.string());
    EXPECT_STREQ(picture.Graphic()->ClassName(), "THEIFImage");
    // Orientation 6 turns the picture a quarter, so width and height swap.
    EXPECT_EQ(picture.Width(), QuadHeight);
    EXPECT_EQ(picture.Height(), QuadWidth);
    std::filesystem::remove(path);
    // Known by its content without an extension too.
    auto renamed = std::filesystem::path(testing::TempDir()) / "zapic_heif_registry";
    WriteWholeFile(renamed.string(), file.data(), file.size());
    // Without an extension the class has to be chosen from the file's bytes.
    EXPECT_STREQ(TPicture::CreateGraphicForFile(renamed.string())->ClassName(), "THEIFImage");
    std::filesystem::remove(renamed);
}
