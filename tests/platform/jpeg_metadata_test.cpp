/*
 * Tests ReadJPEGMetadata and TJPEGImage on plain JPEGs with hand-built APP segments spliced in
 * after the start marker. Segment frames a body with a marker and a big-endian length, ICCChunks
 * cuts a colour profile into numbered APP2 chunks, and WithSegments inserts them in the order
 * given. The checks cover joining the profile from its chunks, rejecting bad chunk sets, stopping
 * at a truncated segment, and how orientation and profile change the decoded size and pixels.
 */
#include <gtest/gtest.h>

#include "picture_test_util.h"
#include "platform/jpeg_image.h"
#include "platform/jpeg_metadata.h"
#include "platform/stream.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

std::vector<uint8_t> EncodeJPEG(const TBitmap& picture) {
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.SetCompressionQuality(100);
    jpeg.Compress();
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return out.TakeBytes();
}

std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& body) {
    // The length counts the body plus its own two bytes but not the marker, so a 32-byte body
    // gives 00 22.
    size_t length = body.size() + 2;
    std::vector<uint8_t> s = {0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

std::vector<uint8_t> ExifOrientationBody(int value) {
    return {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(value), 0, 0, 0, 0, 0, 0};
}

// The profile split into `parts` APP2 chunks, numbered as `order` says.
std::vector<std::vector<uint8_t>> ICCChunks(const std::vector<uint8_t>& icc, std::vector<int> order) {
    // step is the profile size divided by the number of parts, rounded up: 1000 bytes in 3 parts
    // give 334, 334 and 332.
    const size_t parts = order.size(), step = (icc.size() + parts - 1) / parts;
    std::vector<std::vector<uint8_t>> chunks;
    for (size_t i = 0; i < parts; ++i) {
        std::vector<uint8_t> body = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(order[i]),
                                     uint8_t(parts)};
        // Chunk n carries slice (n-1)*step, clamped to the profile, so a repeated number repeats
        // data and a number above the count carries no data.
        size_t from = std::min(icc.size(), size_t(order[i] - 1) * step), to = std::min(icc.size(), from + step);
        body.insert(body.end(), icc.begin() + long(from), icc.begin() + long(to));
        chunks.push_back(Segment(0xE2, body));
    }
    return chunks;
}

std::vector<uint8_t> WithSegments(std::vector<uint8_t> jpeg, const std::vector<std::vector<uint8_t>>& segments) {
    // Position 2 is just after the two-byte start-of-image marker; each segment goes after the one
    // before, keeping their order.
    size_t at = 2;
    for (const auto& s : segments) {
        jpeg.insert(jpeg.begin() + long(at), s.begin(), s.end());
        at += s.size();
    }
    return jpeg;
}

} // namespace

TEST(JPEGMetadata, TheProfileIsJoinedFromItsChunksInTheirNumberedOrder) {
    const std::vector<uint8_t> icc = DisplayP3Profile();
    const std::vector<uint8_t> plain = EncodeJPEG(Solid(8, 8, P3Red));
    const struct {
        const char* what;
        std::vector<int> order;
        bool whole;
    } cases[] = {
        {"one chunk", {1}, true},
        {"three in order", {1, 2, 3}, true},
        {"three out of order", {3, 1, 2}, true},
        {"a chunk repeated", {1, 1, 2}, false},
        {"a number beyond the count", {1, 4, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = WithSegments(plain, ICCChunks(icc, c.order));
        TJPEGMetadata meta = ReadJPEGMetadata(file.data(), file.size());
        if (c.whole) EXPECT_EQ(meta.icc, icc);
        else EXPECT_TRUE(meta.icc.empty());
    }
    auto chunks = ICCChunks(icc, {1, 2});
    // Only the first of two chunks: an incomplete set must give no profile.
    std::vector<uint8_t> missing = WithSegments(plain, {chunks[0]});
    EXPECT_TRUE(ReadJPEGMetadata(missing.data(), missing.size()).icc.empty());
    // A length running past the end stops the walk without reading beyond it.
    std::vector<uint8_t> cut = WithSegments(plain, {Segment(0xE1, ExifOrientationBody(6))});
    // 20 bytes keep the markers and the segment's length of 34 but only part of its body, so
    // orientation stays at its default of 1.
    cut.resize(20);
    EXPECT_EQ(ReadJPEGMetadata(cut.data(), cut.size()).orientation, 1);
}

TEST(JPEGImage, OrientationAndProfileAreAppliedOnDecode) {
    // 16 x 8 stored, left half P3 red, right half black; orientation 6 turns it clockwise.
    TBitmap stored = Solid(16, 8, P3Red);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) stored.SetPixelColor(x, y, clBlack);
    const std::vector<uint8_t> icc = DisplayP3Profile();
    std::vector<std::vector<uint8_t>> segments = {Segment(0xE1, ExifOrientationBody(6))};
    // Chunks are stored second first, so the reader must put them back in numbered order.
    for (auto& chunk : ICCChunks(icc, {2, 1})) segments.push_back(chunk);
    std::vector<uint8_t> file = WithSegments(EncodeJPEG(stored), segments);

    TJPEGImage jpeg;
    TMemoryStream in(file);
    jpeg.LoadFromStream(in);
    EXPECT_EQ(jpeg.ExifOrientation(), 6);
    EXPECT_EQ(jpeg.ICCProfile(), icc);
    // Orientation 6 swaps the sides, so the stored 16 x 8 picture is reported as 8 x 16.
    EXPECT_EQ(jpeg.Width(), 8);
    EXPECT_EQ(jpeg.Height(), 16);
    const TBitmap& shown = jpeg.Bitmap();
    ASSERT_EQ(shown.Width(), 8);
    ASSERT_EQ(shown.Height(), 16);
    // Clockwise: the stored left half is now the top.
    ExpectNear(PixelAt(shown, 4, 2), P3ToSRGB(P3Red), 4);
    ExpectNear(PixelAt(shown, 4, 13), {0, 0, 0}, 4);

    // Decoding into a bitmap with progress: all rows at once, upright.
    TBitmap target;
    std::vector<int> calls;
    jpeg.DecodeInto(target, [&](int rows) { calls.push_back(rows); });
    // A single progress call that covers all 16 rows.
    EXPECT_EQ(calls, std::vector<int>{16});
    EXPECT_EQ(target.Width(), 8);

    // A saved copy of the shown pixels carries neither: it needs neither.
    TJPEGImage copy;
    copy.Assign(shown);
    copy.Compress();
    EXPECT_EQ(copy.ExifOrientation(), 1);
    EXPECT_TRUE(copy.ICCProfile().empty());
}
