/*
 * Covers turning and mirroring in three places: on decoded bitmaps with TurnBitmap, as composable
 * TJPEGTransform values, and losslessly on encoded files with TransformJPEG. EXIF orientation
 * handling and ReadExifFacts are checked as well. The helpers encode through TJPEGImage at quality
 * 90 and decode or read the orientation through a memory stream. WithMetadata splices an EXIF APP1
 * block and a comment after SOI, so the tests can check that metadata survives a transform and
 * that the orientation is reset. The transform tests compare results with TurnBitmap, which serves
 * as the reference for every turn and mirror.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/bitmap_turn.h"
#include "platform/exceptions.h"
#include "platform/exif_facts.h"
#include "platform/jpeg_image.h"
#include "platform/jpeg_transform.h"
#include "platform/orientation.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

// A picture that looks different after every turn and mirror.
TBitmap Ramp(int width, int height) {
    TBitmap b(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x * 255 / (width - 1));
            row[3 * x + 1] = uint8_t(y * 255 / (height - 1));
            // Blue varies only with x and green only with y, so any mirror or swap of axes changes
            // the pixels.
            row[3 * x + 2] = uint8_t((x * y) % 200);
        }
    }
    return b;
}

std::vector<uint8_t> Encode(const TBitmap& picture) {
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.SetCompressionQuality(90);
    // Compress must run before SaveToStream so that there are encoded bytes to write.
    jpeg.Compress();
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return out.TakeBytes();
}

TBitmap Decode(std::vector<uint8_t> bytes) {
    TJPEGImage jpeg;
    TMemoryStream in(std::move(bytes));
    jpeg.LoadFromStream(in);
    // The bitmap is returned by value, so it outlives the local image.
    return jpeg.Bitmap();
}

int ExifOrientation(std::vector<uint8_t> bytes) {
    TJPEGImage jpeg;
    TMemoryStream in(std::move(bytes));
    jpeg.LoadFromStream(in);
    return jpeg.ExifOrientation();
}

// An EXIF block with orientation 6 in the given byte order, and a comment, after SOI.
std::vector<uint8_t> WithMetadata(std::vector<uint8_t> jpeg, bool little) {
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> tiff = little ? std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                                                    0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}
                                             : std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                                                    0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const std::vector<uint8_t> comment = {0xFF, 0xFE, 0x00, 0x07, 'h', 'e', 'l', 'l', 'o'};
    app1.insert(app1.end(), comment.begin(), comment.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    // Byte-wise substring search, used to see whether the EXIF identifier and the comment text are
    // still in a file.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

double MeanError(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
    return sum / (a.Width() * 3.0 * a.Height());
}

} // namespace

// Each case gives the turns, whether the picture is mirrored first, the expected size and where
// the marked pixel lands. One clockwise turn moves it from (0, 0) to (1, 0) in the 2 x 3 result;
// -1 turns counter-clockwise; mirroring alone moves it to (2, 0).
TEST(BitmapTurn, EachTransformMovesTheCornersWhereTheyBelong) {
    // 3 x 2: top-left pixel marked, so its place tells the transform.
    TBitmap source(3, 2, TPixelFormat::pf24bit);
    source.ScanLine(0)[0] = 9;
    struct Case {
        int turns;
        bool mirrored;
        int w, h, x, y;
    } cases[] = {{0, false, 3, 2, 0, 0}, {1, false, 2, 3, 1, 0}, {2, false, 3, 2, 2, 1}, {-1, false, 2, 3, 0, 2},
                 {0, true, 3, 2, 2, 0},  {1, true, 2, 3, 1, 2},  {2, true, 3, 2, 0, 1},  {3, true, 2, 3, 0, 0}};
    for (const Case& c : cases) {
        const TBitmap turned = TurnBitmap(source, c.turns, c.mirrored);
        ASSERT_EQ(turned.Width(), c.w);
        ASSERT_EQ(turned.Height(), c.h);
        EXPECT_EQ(turned.ScanLine(c.y)[3 * c.x], 9) << c.turns << (c.mirrored ? " mirrored" : "");
    }
}

TEST(BitmapTurn, ThePixelFormatColourTableAlphaAndTransparentColourStay) {
    // 3 x 2 with the top-left pixel marked, in each format a picture may be shown in.
    struct Case {
        TPixelFormat format;
        bool alpha;
        TPixelFormat turned;
    } cases[] = {{TPixelFormat::pf8bit, false, TPixelFormat::pf8bit},
                 {TPixelFormat::pf4bit, false, TPixelFormat::pf8bit},
                 {TPixelFormat::pf24bit, false, TPixelFormat::pf24bit},
                 {TPixelFormat::pf32bit, true, TPixelFormat::pf32bit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(BitsPerPixel(c.format));
        TBitmap source(3, 2, c.format);
        if (IsIndexed(c.format)) {
            // The table gets one entry per index: 256 for 8 bits, 16 for 4 bits.
            std::vector<TRGBQuad> table(size_t(1) << BitsPerPixel(c.format), TRGBQuad{0, 0, 0, 0});
            table[1] = {10, 20, 30, 0};
            table[2] = {200, 100, 50, 0};
            source.SetColorTable(table);
        }
        source.SetAlphaFormat(c.alpha ? TAlphaFormat::afDefined : TAlphaFormat::afIgnored);
        source.SetPixelColor(0, 0, RGB(50, 100, 200));
        if (c.alpha) source.ScanLine(0)[3] = 77;
        // The transparent colour is the bottom-left pixel's, which the turn moves elsewhere.
        source.SetPixelColor(0, 1, RGB(30, 20, 10));
        source.SetTransparent(true);
        const TColor transparent = source.TransparentColor();
        ASSERT_EQ(transparent, RGB(30, 20, 10));

        // After one clockwise turn the top-left pixel is at (1, 0). In a 32-bit row that is byte
        // 4, so its alpha is byte 4 + 3.
        const TBitmap turned = TurnBitmap(source, 1, false);
        ASSERT_EQ(turned.Width(), 2);
        ASSERT_EQ(turned.Height(), 3);
        // A 4-bit source comes back as 8-bit; the other formats keep theirs.
        EXPECT_EQ(turned.PixelFormat(), c.turned);
        EXPECT_EQ(turned.PixelColor(1, 0), RGB(50, 100, 200));
        EXPECT_EQ(turned.HasAlpha(), c.alpha);
        if (c.alpha) EXPECT_EQ(turned.ScanLine(0)[4 + 3], 77);
        EXPECT_TRUE(turned.Transparent());
        EXPECT_EQ(turned.TransparentColor(), transparent);
    }
}

TEST(JPEGTransform, ComposedTransformsDoWhatTheirStepsDoOneAfterTheOther) {
    const TJPEGTransform all[] = {TJPEGTransform::None,      TJPEGTransform::FlipHorizontal, TJPEGTransform::FlipVertical,
                                  TJPEGTransform::Transpose, TJPEGTransform::Transverse,     TJPEGTransform::Rotate90,
                                  TJPEGTransform::Rotate180, TJPEGTransform::Rotate270};
    // Each transform as the turns after a mirror that TurnBitmap takes, found by trying them.
    const TBitmap source = Ramp(5, 3);
    // Searches the eight (turns, mirrored) pairs for one whose JPEGTransformOf equals t. It
    // therefore relies on JPEGTransformOf giving a different transform for each pair; if none
    // matches, the failure is reported and b is returned unchanged.
    auto apply = [&](const TBitmap& b, TJPEGTransform t) {
        for (int turns = 0; turns < 4; ++turns)
            for (bool mirrored : {false, true})
                if (JPEGTransformOf(turns, mirrored) == t) return TurnBitmap(b, turns, mirrored);
        ADD_FAILURE() << "no turns give transform " << int(t);
        return b;
    };
    auto same = [](const TBitmap& a, const TBitmap& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        for (int y = 0; y < a.Height(); ++y)
            if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
        return true;
    };
    // All 64 ordered pairs are checked: applying first and then then must match applying their
    // composition once.
    for (TJPEGTransform first : all)
        for (TJPEGTransform then : all)
            EXPECT_TRUE(same(apply(apply(source, first), then), apply(source, ComposeTransforms(first, then))))
                << int(first) << " then " << int(then);
    // The orientations' transforms show the stored picture as the decoder turns it upright.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        TBitmap upright = source;
        // ApplyOrientation turns the bitmap in place; the transform for the same orientation must
        // give the same pixels.
        ApplyOrientation(upright, orientation);
        EXPECT_TRUE(same(upright, apply(source, TransformOfOrientation(orientation)))) << orientation;
    }
}

TEST(JPEGTransform, FourRightTurnsGiveTheSamePictureDataAndKeepTheMetadata) {
    const std::vector<uint8_t> plain = Encode(Ramp(64, 48));
    const std::vector<uint8_t> original = WithMetadata(plain, false);
    ASSERT_EQ(ExifOrientation(original), 6);
    std::vector<uint8_t> bytes = original;
    for (int i = 0; i < 4; ++i) {
        // The third argument requests trimming; 64 x 48 is made of whole blocks, so the turn
        // succeeds without it.
        std::optional<std::vector<uint8_t>> turned = TransformJPEG(bytes, TJPEGTransform::Rotate90, false);
        ASSERT_TRUE(turned);
        bytes = std::move(*turned);
        // The first turn already resets orientation 6 to 1; the EXIF block and the comment are
        // carried through every turn.
        EXPECT_EQ(ExifOrientation(bytes), 1);
        EXPECT_TRUE(Contains(bytes, "Exif")) << "turn " << i;
        EXPECT_TRUE(Contains(bytes, "hello")) << "turn " << i;
    }
    // The original's orientation 6 is applied when it is decoded: compare with its data as stored.
    const TBitmap before = Decode(plain), after = Decode(bytes);
    ASSERT_EQ(after.Width(), 64);
    ASSERT_EQ(after.Height(), 48);
    for (int y = 0; y < 48; ++y)
        ASSERT_EQ(std::memcmp(before.ScanLine(y), after.ScanLine(y), 64 * 3), 0) << "row " << y;
}

TEST(JPEGTransform, EachTurnAndMirrorMatchesTheShownPicture) {
    const std::vector<uint8_t> original = Encode(Ramp(64, 48));
    const TBitmap decoded = Decode(original);
    // -1 and 3 both describe the counter-clockwise quarter turn, so that transform is tried twice.
    for (int turns = -1; turns < 4; ++turns) {
        for (bool mirrored : {false, true}) {
            std::optional<std::vector<uint8_t>> bytes = TransformJPEG(original, JPEGTransformOf(turns, mirrored), false);
            ASSERT_TRUE(bytes);
            const TBitmap lossless = Decode(*bytes);
            const TBitmap shown = TurnBitmap(decoded, turns, mirrored);
            ASSERT_EQ(lossless.Width(), shown.Width());
            ASSERT_EQ(lossless.Height(), shown.Height());
            // The lossless result is compared with turning the decoded pixels and must be within a
            // mean error of 2.
            EXPECT_LT(MeanError(lossless, shown), 2.0) << turns << (mirrored ? " mirrored" : "");
        }
    }
}

TEST(JPEGTransform, PartialEdgeBlocksNeedTrimmingAndBadBytesFail) {
    const std::vector<uint8_t> odd = Encode(Ramp(50, 30));
    // Turning 50 x 30 would move partial edge blocks, so without trimming the result is empty.
    EXPECT_FALSE(TransformJPEG(odd, TJPEGTransform::Rotate90, false));
    std::optional<std::vector<uint8_t>> trimmed = TransformJPEG(odd, TJPEGTransform::Rotate90, true);
    ASSERT_TRUE(trimmed);
    const TBitmap turned = Decode(*trimmed);
    EXPECT_GT(turned.Width(), 0);
    // Trimming drops partial edge blocks, so the turned picture is no larger than 30 x 50.
    EXPECT_LE(turned.Width(), 30);
    EXPECT_LE(turned.Height(), 50);
    // A transform that moves only whole blocks needs no trimming.
    EXPECT_TRUE(TransformJPEG(Encode(Ramp(48, 32)), TJPEGTransform::Rotate180, false));
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
    // Bytes that are not a JPEG throw instead of returning an empty result.
    EXPECT_THROW(TransformJPEG(garbage, TJPEGTransform::Rotate90, false), EInvalidGraphic);
}

TEST(JPEGTransform, OrientationResetInBothByteOrdersAndOnlyWhereThereIsOne) {
    for (bool little : {true, false}) {
        std::vector<uint8_t> bytes = WithMetadata(Encode(Ramp(16, 16)), little);
        ASSERT_EQ(ExifOrientation(bytes), 6);
        // The reset returns true and rewrites the value to 1 in either byte order.
        EXPECT_TRUE(ResetEXIFOrientation(bytes));
        EXPECT_EQ(ExifOrientation(bytes), 1);
    }
    std::vector<uint8_t> plain = Encode(Ramp(16, 16));
    const std::vector<uint8_t> copy = plain;
    // Without an EXIF block the call returns false and leaves the bytes as they were.
    EXPECT_FALSE(ResetEXIFOrientation(plain));
    EXPECT_EQ(plain, copy);
    // An EXIF block whose entry count runs past its end is left alone.
    std::vector<uint8_t> broken = WithMetadata(Encode(Ramp(16, 16)), false);
    broken[4 + 6 + 8 + 1] = 200; // 200 entries in a 34-byte block
    const std::vector<uint8_t> brokenCopy = broken;
    // For this malformed block the call must likewise return false and change no byte.
    EXPECT_FALSE(ResetEXIFOrientation(broken));
    EXPECT_EQ(broken, brokenCopy);
}

TEST(ExifFacts, CameraExposureAndGpsAreRead) {
    // Big-endian EXIF: IFD0 with make, model and a pointer to the EXIF IFD and the GPS IFD.
    std::vector<uint8_t> t = {'M', 'M', 0, 42, 0, 0, 0, 8};
    auto u16 = [&](int v) { t.push_back(uint8_t(v >> 8)); t.push_back(uint8_t(v)); };
    auto u32 = [&](uint32_t v) { u16(int(v >> 16)); u16(int(v & 0xFFFF)); };
    // Writes one 12-byte IFD entry, big-endian: tag, type, count, and a value or an offset into t.
    auto entry = [&](int tag, int type, uint32_t count, uint32_t value) { u16(tag); u16(type); u32(count); u32(value); };
    // Layout: IFD0 at 8 (4 entries: 2 + 48 + 4 = 54 bytes) -> data at 62.
    const uint32_t makeAt = 62, modelAt = 68, exifAt = 84, gpsAt = exifAt + 2 + 2 * 12 + 4;
    const uint32_t rationalsAt = gpsAt + 2 + 4 * 12 + 4;
    u16(4);
    entry(0x010F, 2, 6, makeAt);          // Make "Zorro"
    entry(0x0110, 2, 16, modelAt);        // Model "Zorro Snap 3000"
    entry(0x8769, 4, 1, exifAt);
    entry(0x8825, 4, 1, gpsAt);
    u32(0);
    for (char c : std::string("Zorro", 6)) t.push_back(uint8_t(c));
    for (char c : std::string("Zorro Snap 3000", 16)) t.push_back(uint8_t(c));
    ASSERT_EQ(t.size(), exifAt);
    u16(2);
    entry(0x829D, 5, 1, rationalsAt + 48); // FNumber
    // A single SHORT sits in the first two bytes of the value field, hence the shift by 16.
    entry(0x8827, 3, 1, 400u << 16);       // ISO 400
    u32(0);
    ASSERT_EQ(t.size(), gpsAt);
    u16(4);
    // A short ASCII value is stored in the field itself; 'S' in the first byte makes the latitude
    // southern, hence negative.
    entry(0x0001, 2, 2, 'S' << 24);        // latitude reference
    entry(0x0002, 5, 3, rationalsAt);
    entry(0x0003, 2, 2, 'E' << 24);
    entry(0x0004, 5, 3, rationalsAt + 24);
    u32(0);
    // Seven rationals: latitude 33/1, 52/1 and 3600/100 (36 seconds), longitude 151/1, 12/1 and
    // 0/1, then 28/10 for the f-number at offset 48.
    for (uint32_t v : {33u, 1u, 52u, 1u, 3600u, 100u, 151u, 1u, 12u, 1u, 0u, 1u, 28u, 10u}) u32(v);
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), t.begin(), t.end());

    const TExifFacts facts = ReadExifFacts(block.data(), block.size());
    // Camera is the model string alone, since the model already contains the make.
    EXPECT_EQ(facts.Camera, "Zorro Snap 3000");
    EXPECT_EQ(facts.Aperture, "f/2.8");
    EXPECT_EQ(facts.ISO, "400");
    ASSERT_TRUE(facts.Latitude && facts.Longitude);
    EXPECT_NEAR(*facts.Latitude, -(33 + 52 / 60.0 + 36 / 3600.0), 1e-9);
    // 151 degrees plus 12 minutes is 151.2.
    EXPECT_NEAR(*facts.Longitude, 151.2, 1e-9);
    // Twenty bytes hold only part of IFD0, so no fact is read.
    EXPECT_FALSE(ReadExifFacts(block.data(), 20).Any());
}
