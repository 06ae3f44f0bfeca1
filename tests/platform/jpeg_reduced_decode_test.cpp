// Quick decodes of a JPEG for its first paint (a reduced scale, a part) and the full decode on a
// worker thread, each checked against a plain full decode of the same data.
#include <gtest/gtest.h>

#include <thread>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
#include "platform/stream.h"
#include "tests/platform/jpeg_fixtures.h"

using namespace zapic;

namespace {

// Detail in every block, so that a part taken from the wrong place or blurred shows.
TBitmap Busy(int width, int height) {
    TBitmap b(width, height, TPixelFormat::pf24bit);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[3 * x] = uint8_t(x * 7 + (seed >> 24) / 4);
            row[3 * x + 1] = uint8_t(y * 5 + (seed >> 16) / 8);
            row[3 * x + 2] = uint8_t((x ^ y) * 3);
        }
    }
    return b;
}

std::vector<uint8_t> Encode(const TBitmap& picture, bool progressive = false, bool grayscale = false) {
    return test::EncodeJPEG(picture, 85, progressive, grayscale);
}
std::unique_ptr<TJPEGImage> Load(std::vector<uint8_t> bytes) { return test::LoadJPEG(std::move(bytes)); }

TBitmap FullDecode(const std::vector<uint8_t>& bytes) {
    TBitmap full;
    Load(bytes)->DecodeInto(full);
    return full;
}

// Rows x columns of `full` from (left, top) equal to `part` byte for byte.
::testing::AssertionResult SameAsPartOf(const TBitmap& part, const TBitmap& full, int left, int top) {
    for (int y = 0; y < part.Height(); ++y) {
        const uint8_t* a = part.ScanLine(y);
        const uint8_t* b = full.ScanLine(top + y) + 3 * left;
        for (int x = 0; x < part.Width() * 3; ++x)
            if (a[x] != b[x])
                return ::testing::AssertionFailure()
                       << "differs at (" << left + x / 3 << ", " << top + y << "): " << int(a[x]) << " vs " << int(b[x]);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(JpegPartDecode, EqualsTheSamePartOfAFullDecode) {
    struct Case {
        const char* what;
        bool grayscale;
        TRect wanted;
    };
    const Case cases[] = {
        {"top left", false, Rect(0, 0, 200, 120)},
        {"middle, off the block grid", false, Rect(133, 77, 391, 250)},
        {"bottom right corner", false, Rect(500, 300, 640, 480)},
        {"beyond the picture is clipped", false, Rect(600, 400, 900, 700)},
        {"grayscale", true, Rect(37, 41, 300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Encode(Busy(640, 480), false, c.grayscale);
        const TBitmap full = FullDecode(bytes);
        TBitmap part;
        const TRect got = Load(bytes)->DecodePartInto(part, c.wanted);
        const TRect clipped = IntersectRects(c.wanted, Rect(0, 0, 640, 480));
        EXPECT_EQ(got, clipped);
        ASSERT_EQ(part.Width(), got.Width());
        ASSERT_EQ(part.Height(), got.Height());
        EXPECT_TRUE(SameAsPartOf(part, full, got.Left, got.Top));
    }
}

TEST(JpegPartDecode, DeclinesWhatItCannotDecodeInPart) {
    TBitmap untouched(3, 2);
    TBitmap target = untouched;
    // Several scans.
    EXPECT_TRUE(Load(Encode(Busy(64, 48), true))->DecodePartInto(target, Rect(8, 8, 40, 40)).IsEmpty());
    // Outside the picture.
    EXPECT_TRUE(Load(Encode(Busy(64, 48)))->DecodePartInto(target, Rect(100, 100, 140, 140)).IsEmpty());
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(target.Height(), 2);
}

TEST(JpegReducedDecode, ChoosesTheLargestReductionThatStillCovers) {
    const auto jpeg = Load(Encode(Busy(640, 480)));
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {640, 480, 1}, {321, 100, 1}, {320, 240, 2}, {200, 240, 2}, {160, 120, 4},
        {100, 61, 4},  {80, 60, 8},   {1, 1, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(jpeg->ReducedScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST(JpegReducedDecode, GivesTheScaledSizeAndThePictureAtIt) {
    // Smooth, so that a reduced pixel has one right value; a picture shifted or mirrored is far off.
    TBitmap smooth(643, 481);
    for (int y = 0; y < 481; ++y)
        for (int x = 0; x < 643; ++x) {
            uint8_t* p = smooth.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 255 / 642);
            p[1] = uint8_t(y * 255 / 480);
            p[2] = uint8_t((x + 2 * y) * 255 / 1602);
        }
    const std::vector<uint8_t> bytes = Encode(smooth);
    const TBitmap full = FullDecode(bytes);
    for (int scale : {2, 4, 8}) {
        SCOPED_TRACE(scale);
        TBitmap reduced;
        Load(bytes)->DecodeScaledInto(reduced, scale);
        ASSERT_EQ(reduced.Width(), (643 + scale - 1) / scale);
        ASSERT_EQ(reduced.Height(), (481 + scale - 1) / scale);
        // Each reduced pixel is close to the mean of the full pixels it stands for.
        double error = 0;
        int count = 0;
        for (int y = 0; y + 1 < reduced.Height(); ++y)
            for (int x = 0; x + 1 < reduced.Width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int j = 0; j < scale; ++j)
                        for (int i = 0; i < scale; ++i) sum += full.ScanLine(y * scale + j)[3 * (x * scale + i) + c];
                    error += std::abs(reduced.ScanLine(y)[3 * x + c] - double(sum) / (scale * scale));
                    ++count;
                }
        EXPECT_LT(error / count, 2.0);
    }
    TBitmap none;
    EXPECT_THROW(Load(bytes)->DecodeScaledInto(none, 3), EInvalidGraphicOperation);
}

TEST(JpegReducedDecode, TurnsAReducedPictureUpright) {
    // An EXIF orientation of 6 (turned right) swaps the sides of the reduced picture as well.
    std::vector<uint8_t> turned = Encode(Busy(160, 96));
    const uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    turned.insert(turned.begin() + 2, std::begin(app1), std::end(app1));
    const auto jpeg = Load(turned);
    ASSERT_EQ(jpeg->Width(), 96);
    TBitmap reduced;
    jpeg->DecodeScaledInto(reduced, 2);
    EXPECT_EQ(reduced.Width(), 48);
    EXPECT_EQ(reduced.Height(), 80);
    // A turned picture is not decoded in part.
    EXPECT_TRUE(jpeg->DecodePartInto(reduced, Rect(0, 0, 16, 16)).IsEmpty());
}

TEST(JpegWorkerDecode, AReaderWaitsForTheWorkersDecode) {
    const std::vector<uint8_t> bytes = Encode(Busy(800, 600));
    const TBitmap cold = FullDecode(bytes);
    const auto jpeg = Load(bytes);
    EXPECT_FALSE(jpeg->Decoded());
    std::thread worker([&] { jpeg->DIBNeeded(); });
    // Whatever this thread asks first gets the full pixels, not a second decode's partial ones.
    TBitmap copy;
    copy.Assign(*jpeg);
    worker.join();
    EXPECT_TRUE(jpeg->Decoded());
    ASSERT_EQ(copy.Width(), 800);
    EXPECT_TRUE(SameAsPartOf(copy, cold, 0, 0));
    EXPECT_TRUE(SameAsPartOf(jpeg->Bitmap(), cold, 0, 0));
}

TEST(JpegWorkerDecode, AStoppedDecodeLeavesNothingAndDecodesAgainWhenAsked) {
    const std::vector<uint8_t> bytes = Encode(Busy(800, 600));
    const auto jpeg = Load(bytes);
    std::thread worker([&] {
        try {
            jpeg->DIBNeeded();
        } catch (const EAbort&) {
        }
    });
    jpeg->StopDecode();
    worker.join();
    // Either the decode ended before the stop or it left nothing; never half a picture.
    EXPECT_TRUE(SameAsPartOf(jpeg->Bitmap(), FullDecode(bytes), 0, 0));
}
