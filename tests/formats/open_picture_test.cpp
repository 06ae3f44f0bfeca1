// The one road: a picture file read once, its format told from its bytes, its frames counted
// from the container, and what a window shows made from it — a still (bitmap, deferred decode,
// drawing), the animation to play, the natural size and every warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/open_picture.h"
#include "formats/register_picture_formats.h"
#include "platform/bitmap.h"
#include "platform/deferred_decode.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "tests/platform/jpeg_fixtures.h"
#include "tests/support/file_opens.h"
#include "tests/support/animation_files.h"

namespace zapic {
namespace {

namespace fs = std::filesystem;

// None covers two cases: there is no still at all, or the still is a graphic that is neither
// deferred, a drawing nor a bitmap.
enum class TStill { Bitmap, BitmapWithAlpha, Deferred, Drawing, None };

// The tests run in order, deferred first, then drawing, then bitmap, so a graphic that passes more
// than one test is classed by the first it passes.
TStill KindOf(const TOpenedPicture& opened) {
    const TGraphic* still = opened.Still.get();
    if (!still) return TStill::None;
    if (still->DeferredDecode()) return TStill::Deferred;
    if (still->ScalableDrawing()) return TStill::Drawing;
    const TBitmap* bitmap = still->AsBitmap();
    if (!bitmap) return TStill::None;
    return bitmap->HasAlpha() ? TStill::BitmapWithAlpha : TStill::Bitmap;
}

// The formats are registered once for the whole suite, before any test opens a file.
class OpenPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterPictureFormats(); }
    void SetUp() override {
        // The folder is named by process id so separate test processes do not share it; each test
        // creates it in SetUp and TearDown removes it.
        dir = fs::path(::testing::TempDir()) / ("zapic_open_picture_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Copies the bytes into the per-test folder and returns the full path, so a test can open any
    // byte sequence under any name.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        WriteWholeFile(path, bytes.data(), bytes.size());
        return path;
    }
    static std::string Data(const char* name) { return std::string(ZAPIC_TEST_DATA) + "/" + name; }
    fs::path dir;
};

// The sizes are what OpenPicture reports, not the names: turned_9x6.jxl is expected 6 wide and 9
// high, and hevc_alpha_rotated.heif 16 by 24.
TEST_F(OpenPictureTest, EachFormatOpensToWhatAWindowShows) {
    struct Case {
        const char* file;
        const char* format;
        int width, height, frames;
        bool animation;
        TStill still;
    } cases[] = {
        {"small_baseline.jpg", "JPEG Image File", 24, 16, 1, false, TStill::Bitmap},
        {"alpha_12x8.png", "Portable Network Graphics", 12, 8, 1, false, TStill::BitmapWithAlpha},
        {"anim_dispose_blend.png", "Portable Network Graphics", 6, 6, 4, true, TStill::Bitmap},
        {"lossy_16x10.webp", "WebP Images", 16, 10, 1, false, TStill::Bitmap},
        {"anim_three_frames.webp", "WebP Images", 12, 8, 3, true, TStill::Bitmap},
        {"anim_two_frames.gif", "GIF Image", 24, 16, 2, true, TStill::Bitmap},
        {"rle8.bmp", "Bitmaps", 4, 3, 1, false, TStill::Bitmap},
        {"two_pages.tiff", "TIFF Images", 10, 6, 1, false, TStill::Bitmap},
        {"turned_9x6.jxl", "JPEG XL Images", 6, 9, 1, false, TStill::Bitmap},
        {"hevc_alpha_rotated.heif", "HEIF Image File", 16, 24, 1, false, TStill::BitmapWithAlpha},
        {"shapes_and_effects.svg", "Scalable Vector Graphics", 64, 48, 1, false, TStill::Drawing},
        {"two_entries.ico", "Icons", 32, 32, 1, false, TStill::BitmapWithAlpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TOpenedPicture opened = OpenPicture(Data(c.file));
        EXPECT_EQ(opened.Format, c.format);
        EXPECT_EQ(opened.Width, c.width);
        EXPECT_EQ(opened.Height, c.height);
        EXPECT_EQ(opened.FrameCount, c.frames);
        EXPECT_EQ(opened.Animated, c.animation);
        // An Animation object must exist exactly when Animated is true, and not otherwise.
        EXPECT_EQ(opened.Animation != nullptr, c.animation);
        EXPECT_EQ(KindOf(opened), c.still);
        // Animated files also carry a still, so the still is dereferenced for every case once this
        // assertion holds.
        ASSERT_TRUE(opened.Still);
        EXPECT_EQ(opened.Still->Width(), c.width) << "the still is the first frame, at the natural size";
        EXPECT_TRUE(opened.Warnings.empty());
    }
}

// Each file is copied into the temporary folder and opened from there; OpensOf must report a
// single open whether or not animations are played.
TEST_F(OpenPictureTest, APictureIsReadFromOneOpenOfItsFile) {
    for (const char* name : {"small_baseline.jpg", "anim_two_frames.gif", "anim_three_frames.webp",
                             "anim_dispose_blend.png", "alpha_12x8.png", "shapes_and_effects.svg"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadWholeFile(Data(name));
        const std::string path = Write(name, bytes);
        for (bool play : {true, false}) {
            // Options are built anew on each pass because OpenPicture takes them by move.
            TOpenOptions options;
            options.PlayAnimations = play;
            EXPECT_EQ(test::OpensOf(path, [&] { OpenPicture(path, std::move(options)); }), 1);
        }
    }
}

TEST_F(OpenPictureTest, CountingAnAnimationDecodesNoFrame) {
    // Two frames that each claim 65535 x 65535 pixels: decoding one fails for its size, so an
    // animation told and not failed was counted without a frame decoded.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    // The same frame bytes are appended twice, which gives the two frames counted below.
    for (int frame = 0; frame < 2; ++frame)
        gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0});
    // This byte closes the stream after the two frames.
    gif.push_back(0x3B);
    const std::string path = Write("huge.gif", gif);
    TOpenOptions counting;
    counting.CountAnimationsOnly = true;
    const TOpenedPicture counted = OpenPicture(path, std::move(counting));
    EXPECT_TRUE(counted.Animated);
    EXPECT_EQ(counted.FrameCount, 2);
    EXPECT_FALSE(counted.Still);
    EXPECT_FALSE(counted.Animation);
    // Opening with default options decodes the oversized frames, so the same file now throws.
    EXPECT_THROW(OpenPicture(path), Exception) << "decoding the frames does fail";
}

// With playing off, Animated is false but FrameCount still gives the container's two frames. The
// still is the first frame, so pixel (1, 1) of the 4 by 2 picture is red, the first colour given.
TEST_F(OpenPictureTest, WithoutPlayingAnAnimationShowsItsFirstFrame) {
    for (test::TAnimationFormat format :
         {test::TAnimationFormat::GIF, test::TAnimationFormat::WebP, test::TAnimationFormat::APNG}) {
        SCOPED_TRACE(test::FormatLabel(format));
        const std::string path = Write(std::string("anim") + test::Extension(format),
                                       test::AnimationFile(format, 4, 2, {0xFF0000, 0x00FF00}, {100, 100}, 0));
        TOpenOptions still;
        still.PlayAnimations = false;
        const TOpenedPicture opened = OpenPicture(path, std::move(still));
        EXPECT_FALSE(opened.Animated);
        EXPECT_FALSE(opened.Animation);
        EXPECT_EQ(opened.FrameCount, 2);
        ASSERT_TRUE(KindOf(opened) == TStill::Bitmap || KindOf(opened) == TStill::BitmapWithAlpha);
        EXPECT_EQ(opened.Still->AsBitmap()->PixelColor(1, 1), RGB(255, 0, 0));
    }
}

// A 40 by 30 picture has 1200 pixels. The still is deferred when the threshold is positive and no
// greater than that: 1 and 1200 defer, 1201 is too large to defer, and 0 switches deferral off.
TEST_F(OpenPictureTest, ALargeJPEGWaitsForItsFirstPaintOnlyWhenAsked) {
    TBitmap picture(40, 30, TPixelFormat::pf24bit);
    const std::string path = Write("photo.jpg", test::EncodeJPEG(picture, 90));
    for (int64_t from : {int64_t(0), int64_t(1201), int64_t(1200), int64_t(1)}) {
        SCOPED_TRACE(from);
        TOpenOptions options;
        options.DeferDecodeFromPixels = from;
        const TOpenedPicture opened = OpenPicture(path, std::move(options));
        const bool deferred = from > 0 && from <= 1200;
        EXPECT_EQ(KindOf(opened), deferred ? TStill::Deferred : TStill::Bitmap);
        // A deferred still has not been decoded yet, but the width is already known from the file.
        if (deferred) EXPECT_FALSE(opened.Still->DeferredDecode()->Decoded());
        EXPECT_EQ(opened.Width, 40);
    }
}

TEST_F(OpenPictureTest, DamageIsAWarningBesideWhatCouldBeRead) {
    // Noise, so that most of the file is the scan and half of it ends inside the scan.
    TBitmap picture(64, 64, TPixelFormat::pf24bit);
    // The seed steps by a linear congruential rule, and the top byte of each step becomes a
    // sample.
    uint32_t seed = 1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x) picture.ScanLine(y)[x] = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    std::vector<uint8_t> jpeg = test::EncodeJPEG(picture, 90);
    // Cutting the file to half its length ends it inside the scan data.
    jpeg.resize(jpeg.size() / 2);
    std::vector<uint8_t> gif = test::GIFAnimationFile(8, 8, {0xFF0000}, {100}, 1);
    // The last six bytes of the GIF are removed, so the file ends before its end.
    gif.resize(gif.size() - 6);
    const struct {
        const char* name;
        const std::vector<uint8_t>& bytes;
        int width;
    } cases[] = {{"cut.jpg", jpeg, 64}, {"cut.gif", gif, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TOpenedPicture opened = OpenPicture(Write(c.name, c.bytes));
        // A damaged file still opens: it is flagged, has at least one warning with text, and keeps
        // its natural size and a still.
        EXPECT_TRUE(opened.Damaged());
        ASSERT_FALSE(opened.Warnings.empty());
        EXPECT_FALSE(opened.Warnings[0].Text.empty());
        EXPECT_EQ(opened.Width, c.width);
        EXPECT_TRUE(opened.Still);
    }
}

// A PNG saved under a .jpg name opens as PNG. Five text bytes under a .png name match no format at
// all. The bytes written as layers.gif are recognised as a known but unsupported format, and the
// error names it.
TEST_F(OpenPictureTest, TheContentNotTheNameChoosesTheDecoder) {
    const std::vector<uint8_t> png = ReadWholeFile(Data("alpha_12x8.png"));
    EXPECT_EQ(OpenPicture(Write("really_a_png.jpg", png)).Format, "Portable Network Graphics");
    EXPECT_THROW(OpenPicture(Write("notes.png", {'h', 'e', 'l', 'l', 'o'})), EUnknownGraphicFormat);
    try {
        OpenPicture(Write("layers.gif", {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3}));
        ADD_FAILURE() << "a Photoshop file opened";
    } catch (const EUnsupportedGraphicFormat& error) {
        EXPECT_FALSE(error.FormatName().empty());
    }
}

// An in-memory bitmap is wrapped into the same TOpenedPicture shape; its size and still kind come
// from the bitmap itself.
TEST_F(OpenPictureTest, APictureThatIsNoFilesTakesTheSameRoad) {
    const TOpenedPicture opened = OpenedBitmap(std::make_unique<TBitmap>(7, 5, TPixelFormat::pf24bit));
    EXPECT_EQ(opened.Width, 7);
    EXPECT_EQ(opened.Height, 5);
    EXPECT_EQ(KindOf(opened), TStill::Bitmap);
}

} // namespace
} // namespace zapic
