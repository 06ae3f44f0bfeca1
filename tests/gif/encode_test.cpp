// Encoder output read back by our decoder and by giflib gives the pixels it was given.
#include <gtest/gtest.h>

#include <random>

#include "gif/lzw_decoder.h"
#include "gif/lzw_encoder.h"
#include "gif/rle_encoder.h"
#include "gif_test_util.h"

namespace zapic::test {
namespace {

// Selects which encoder EncodeData builds; the parameterized suite runs every case once with each
// value.
enum class Coding { LZW, RLE };

// Returns everything EncodePixels wrote: a minimum code size byte, then length-prefixed sub-blocks
// and a zero terminator, the shape that Codes and OurDecode walk. minCodeSize is passed straight
// from the case, even when it is 1. colorLimit is the number of valid indices, and a pixel at or
// above it makes EncodePixels throw.
Bytes EncodeData(Coding coding, const Bytes& pixels, int w, int h, int minCodeSize, bool interlaced,
                 int colorLimit) {
    TMemoryStream out;
    std::unique_ptr<TGIFEncoder> encoder;
    if (coding == Coding::LZW)
        encoder = std::make_unique<TLZWEncoder>();
    else
        encoder = std::make_unique<TRLEEncoder>();
    encoder->EncodePixels(out, minCodeSize, w, h, interlaced, pixels.data(), colorLimit);
    return out.Bytes();
}

// Builds a whole file around the code stream: header, a descriptor at (0, 0) with the 0x40
// interlace flag when asked, the data, and the 0x3B trailer. bits goes into the header, so callers
// pass at least 2.
Bytes WrapInFile(const Bytes& data, int w, int h, int bits, bool interlaced) {
    Bytes file = Header(w, h, bits);
    Append(file, Descriptor(0, 0, w, h, interlaced ? 0x40 : 0));
    Append(file, data);
    file.push_back(0x3B);
    return file;
}

// The buffer is LZWOutputSlack bytes longer than the frame and prefilled with 0xEE, and it is cut
// back to w * h before returning. The checks require exactly w * h decoded pixels, no warnings,
// and a stream read to its very end, so nothing may follow the terminator.
Bytes OurDecode(const Bytes& data, int w, int h, bool interlaced) {
    TMemoryStream in(data);
    Bytes pixels(size_t(w) * h + LZWOutputSlack, 0xEE);
    std::vector<std::string> warnings;
    int64_t n = DecodeLZW(in, pixels.data(), w, h, interlaced, 0xEE,
                          [&](const char* m) { warnings.push_back(m); });
    EXPECT_EQ(n, int64_t(w) * h);
    // The streamed message is only evaluated when the expectation fails, so front() is never
    // reached on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(in.Position(), in.Size()) << "the terminator ends the data";
    pixels.resize(size_t(w) * h);
    return pixels;
}

// One generated image: name feeds the test name, bits bounds the pixel values to 0 .. 2^bits - 1,
// and make builds the pixels.
struct Case {
    const char* name;
    int w, h, bits;
    bool interlaced;
    Bytes (*make)(int w, int h, int bits);
};

// Seeded from the case's own dimensions, so each case always gets the same pixels; the mask keeps
// every value below 1 << bits.
Bytes Random(int w, int h, int bits) {
    std::mt19937 rng(uint32_t(w * 31 + h + bits));
    Bytes b(size_t(w) * h);
    for (auto& p : b) p = uint8_t(rng() & ((1u << bits) - 1));
    return b;
}
Bytes AllZero(int w, int h, int) { return Bytes(size_t(w) * h, 0); }
// Runs of 1 to 20000 pixels of a random colour with a fixed seed; two neighbouring runs may pick
// the same colour and merge.
Bytes LongRuns(int w, int h, int bits) {
    std::mt19937 rng(7);
    Bytes b(size_t(w) * h);
    size_t i = 0;
    while (i < b.size()) {
        size_t run = 1 + rng() % 20000;
        uint8_t c = uint8_t(rng() & ((1u << bits) - 1));
        for (size_t k = 0; k < run && i < b.size(); ++k) b[i++] = c;
    }
    return b;
}
// Even indices get 0 and odd ones the top index, so no two neighbours are equal.
Bytes Alternating(int w, int h, int bits) {
    Bytes b(size_t(w) * h);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i & 1 ? (1 << bits) - 1 : 0);
    return b;
}
// Runs of every length from 1 up, over changing colours: every branch of the run coder.
Bytes GrowingRuns(int w, int h, int bits) {
    Bytes b(size_t(w) * h);
    size_t i = 0;
    for (int run = 1; i < b.size(); ++run)
        for (int k = 0; k < run && i < b.size(); ++k) b[i++] = uint8_t((run / 3) % (1 << bits));
    return b;
}
// Short runs of one colour between others, so the run coder's table is reused and refilled.
Bytes RepeatedRuns(int w, int h, int bits) {
    std::mt19937 rng(11);
    Bytes b(size_t(w) * h);
    for (size_t i = 0; i < b.size();) {
        int run = 1 + int(rng() % 300);
        // Three runs in four use colour 1; the rest use a random colour. A single 0 pixel follows
        // each run.
        uint8_t c = rng() % 4 ? 1 : uint8_t(rng() % (1u << bits));
        for (int k = 0; k < run && i < b.size(); ++k) b[i++] = c;
        if (i < b.size()) b[i++] = 0;
    }
    return b;
}

// The one-bit case asks for minimum code size 1, while the test expects 2. Interlaced cases with 1
// to 4 rows leave some interlace passes empty.
const Case kCases[] = {
    {"random_8bit", 300, 200, 8, false, Random},       // fills the table to 4095 many times
    {"random_2bit", 257, 131, 2, false, Random},
    {"random_1bit_as_2", 64, 64, 1, false, Random},
    {"all_zero", 1000, 700, 8, false, AllZero},
    {"all_zero_2bit", 1000, 700, 2, false, AllZero},
    {"long_runs_8bit", 1500, 1000, 8, false, LongRuns},
    {"long_runs_2bit", 1500, 1000, 2, false, LongRuns},
    {"alternating_8bit", 640, 480, 8, false, Alternating},
    {"alternating_2bit", 640, 480, 2, false, Alternating},
    {"alternating_4bit", 333, 77, 4, false, Alternating},
    {"growing_runs_3bit", 2000, 300, 3, false, GrowingRuns},
    {"growing_runs_8bit", 2000, 300, 8, false, GrowingRuns},
    {"repeated_runs_5bit", 1024, 512, 5, false, RepeatedRuns},
    {"repeated_runs_2bit", 1024, 512, 2, false, RepeatedRuns},
    {"interlaced_3_rows", 17, 3, 8, true, Random},
    {"interlaced_2_rows", 5, 2, 2, true, Random},
    {"interlaced_4_rows", 9, 4, 4, true, Random},
    {"interlaced_tall", 31, 117, 8, true, Random},
    {"one_pixel", 1, 1, 2, false, Random},
    {"one_pixel_interlaced", 1, 1, 8, true, Random},
};

class EncodeRoundTrip : public ::testing::TestWithParam<std::tuple<Case, Coding>> {};

TEST_P(EncodeRoundTrip, OurDecoderAndGiflibGiveThePixelsBack) {
    const auto& [c, coding] = GetParam();
    const Bytes pixels = c.make(c.w, c.h, c.bits);
    // A GIF code stream has a minimum code size of at least 2, so a 1-bit case is checked as 2
    // both in the first byte and in the file header given to giflib.
    const int bits = std::max(c.bits, 2);
    // The colour limit 1 << bits admits every value the generators make, so no case throws.
    const Bytes data = EncodeData(coding, pixels, c.w, c.h, c.bits, c.interlaced, 1 << c.bits);
    ASSERT_EQ(data.front(), bits) << "minimum code size byte";
    EXPECT_EQ(OurDecode(data, c.w, c.h, c.interlaced), pixels);
    // giflib decodes the same stream as an independent check, and its file must hold exactly one
    // frame.
    const auto frames = GiflibDecode(WrapInFile(data, c.w, c.h, bits, c.interlaced));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], pixels);
}

// Each test is named after its case plus "_lzw" or "_rle", for example random_8bit_rle.
INSTANTIATE_TEST_SUITE_P(Cases, EncodeRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Coding::LZW, Coding::RLE)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Coding::LZW ? "_lzw" : "_rle");
                         });

// Reads the codes of a code stream back with the decoder's code-size rule, for checks of the
// stream's shape (where clears fall).
std::vector<int> Codes(const Bytes& data) {
    // Joins the payloads of all sub-blocks into one bit source. p starts at 1, past the minimum
    // code size byte, and data.at throws if the terminator is missing.
    Bytes packed;
    size_t p = 1;
    while (data.at(p) != 0) {
        packed.insert(packed.end(), data.begin() + long(p + 1), data.begin() + long(p + 1 + data[p]));
        p += data[p] + 1u;
    }
    // With minimum code size m, the clear code is 2^m, the end code is 2^m + 1, and the first free
    // table entry is 2^m + 2.
    const int min = data[0], clear = 1 << min;
    int size = min + 1, next = clear + 2;
    bool first = true;
    std::vector<int> codes;
    uint64_t acc = 0;
    int n = 0;
    size_t i = 0;
    for (;;) {
        while (n < size && i < packed.size()) acc |= uint64_t(packed[i++]) << n, n += 8;
        // If the data ends before an end code, the codes read so far are returned.
        if (n < size) break;
        int code = int(acc & ((1u << size) - 1));
        acc >>= size;
        n -= size;
        codes.push_back(code);
        if (code == clear + 1) break;
        if (code == clear) {
            size = min + 1, next = clear + 2, first = true;
            continue;
        }
        // Each code after the first one following a clear adds one entry, up to 4096. The code
        // width grows when the next entry reaches 1 << size, up to 12 bits. For m = 2, next starts
        // at 6; the second code makes it 7 and the third makes it 8 = 1 << 3, so from then on
        // codes are 4 bits wide.
        if (!first && next < 4096 && ++next == (1 << size) && size < 12) ++size;
        first = false;
    }
    return codes;
}

TEST(Encode, TwoColourFrameUsesMinimumCodeSizeTwoAndThreeBitCodes) {
    const Bytes data = EncodeData(Coding::LZW, Bytes{0, 1, 1, 0}, 2, 2, 1, false, 2);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[2] & 7, 4) << "a 3-bit clear code first";
    // The third code fills entry 7, so the last pixel and the end code take 4 bits, as a
    // decoder reads them.
    EXPECT_EQ(Codes(data), (std::vector<int>{4, 0, 1, 1, 0, 5}));
    // The bits, least significant first: the 3-bit codes 4, 0, 1, 1 give 0x44 and then bit 1 of
    // the next byte, 0x02; the 4-bit 0 fills that byte's top nibble, and the 4-bit 5 gives 0x05.
    // This is one 3-byte sub-block followed by the zero terminator.
    EXPECT_EQ(data, (Bytes{2, 3, 0x44, 0x02, 0x05, 0}));
}

TEST(Encode, FullTableEmitsClearOnceNextFreeCodeReaches4095) {
    const Bytes pixels = Random(300, 200, 8);
    const auto codes = Codes(EncodeData(Coding::LZW, pixels, 300, 200, 8, false, 256));
    ASSERT_GT(codes.size(), 4000u);
    EXPECT_EQ(codes.front(), 256);
    // First clear after the start: 4095 - 258 entries were added, one per code after the first.
    size_t second = 0;
    for (size_t i = 1; i < codes.size(); ++i)
        if (codes[i] == 256) {
            second = i;
            break;
        }
    // The clear is at index 0 and the first code at index 1 adds nothing. The next 3837 codes take
    // the next entry from 258 to 4095, so the second clear sits at 3839.
    EXPECT_EQ(second, size_t(1 + (4095 - 258) + 1));
    EXPECT_EQ(codes.back(), 257);
}

TEST(Encode, RleAlternatingColoursPlainCodesWithPeriodicClears) {
    const Bytes pixels = Alternating(100, 10, 8);
    const auto codes = Codes(EncodeData(Coding::RLE, pixels, 100, 10, 8, false, 256));
    // Minimum code size 8: a clear after every 254 plain codes, so the size never grows.
    size_t clears = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == 256) {
            ++clears;
            // A clear starts each group of 255 codes. The first plain code after it adds no entry,
            // and the other 253 bring the next entry to 511, one short of 512, where the width
            // would grow to 10 bits.
            EXPECT_EQ(i % 255, 0u) << "clear at " << i;
        } else if (codes[i] != 257) {
            EXPECT_LT(codes[i], 256) << "plain codes only";
        }
    }
    // 1000 pixels, one plain code each, in groups of 254 plain codes: ceil(1000 / 254) = 4 clears.
    EXPECT_EQ(clears, (1000 + 253) / 254);
}

TEST(Encode, RleLongRunUsesFarFewerCodesThanPixels) {
    const Bytes pixels(100000, 3);
    const Bytes data = EncodeData(Coding::RLE, pixels, 1000, 100, 8, false, 256);
    EXPECT_LT(Codes(data).size(), 2000u);
}

TEST(Encode, PixelAtColorLimitFailsAndLeavesNoTerminator) {
    for (Coding coding : {Coding::LZW, Coding::RLE}) {
        Bytes pixels(600);
        // i * i % 7 % 4 keeps every pixel in 0 .. 3, so only the last pixel, set to 4, equals the
        // limit.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * i % 7 % 4);
        pixels[599] = 4;
        TMemoryStream out;
        std::unique_ptr<TGIFEncoder> encoder;
        if (coding == Coding::LZW)
            encoder = std::make_unique<TLZWEncoder>();
        else
            encoder = std::make_unique<TRLEEncoder>();
        try {
            encoder->EncodePixels(out, 2, 30, 20, false, pixels.data(), 4);
            ADD_FAILURE() << "no exception";
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Color not in color table");
        }
        // What was written before the throw stays in the stream: the code size byte and only whole
        // sub-blocks.
        ASSERT_GT(out.Size(), 1);
        EXPECT_EQ(out.Bytes()[0], 2);
        // The sub-blocks are whole: the stream ends exactly after the last block, with no terminator.
        size_t p = 1;
        // A zero length byte here would be a terminator, which the failed encode must not write.
        while (p < out.Bytes().size()) {
            ASSERT_NE(out.Bytes()[p], 0);
            p += out.Bytes()[p] + 1u;
        }
        EXPECT_EQ(p, out.Bytes().size());
    }
}

// The multiply form of the slot hash must agree with the plain modulo for every 20-bit key,
// or the table would probe other slots and the codes would change.
TEST(Encode, HashSlotEqualsModuloForEveryKey) {
    for (uint32_t key = 0; key < (1u << 20); ++key) {
        // Every 20-bit key is folded as key ^ (key >> 4) and taken modulo SlotCount; FAIL returns
        // at the first key that gives another slot.
        const uint32_t expected = (key ^ (key >> 4)) % uint32_t(THashTable::SlotCount);
        if (THashTable::HashSlot(key) != expected) {
            FAIL() << "key " << key << ": " << THashTable::HashSlot(key) << " instead of " << expected;
        }
    }
}

TEST(Encode, EmptyFrameHasOnlyClearlessEndCode) {
    const Bytes data = EncodeData(Coding::LZW, Bytes{}, 0, 0, 8, false, 256);
    // Minimum code size 8, then one 2-byte sub-block holding the 9-bit end code 257 = 0x101 as
    // 0x01, 0x01, with no clear code before it, then the terminator.
    EXPECT_EQ(data, (Bytes{8, 2, 0x01, 0x01, 0}));
}

TEST(Encode, WholeImageSavedWithPixelsReadsBack) {
    for (TGIFPixelCoding coding : {TGIFPixelCoding::pcLZW, TGIFPixelCoding::pcRLE}) {
        TGIFImage image;
        image.PixelCoding = coding;
        // Sixteen global colours, so the full 40 x 30 frame uses 4-bit indices 0 .. 15. The
        // second, 7 x 3 frame at (5, 5) has its own three-colour table.
        for (int i = 0; i < 16; ++i) image.GlobalMap().AppendColor(TColor(i * 0x100F01));
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->Reposition(0, 0, 40, 30);
        frame->AllocatePixels();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) frame->RowAt(y)[x] = uint8_t((x / 3 + y) % 16);
        const Bytes pixels(frame->Pixels(), frame->Pixels() + 1200);
        auto local = std::make_unique<TGIFSubImage>(&image);
        local->Reposition(5, 5, 7, 3);
        local->LocalMap().AppendColor(TColor(0x0000FF));
        local->LocalMap().AppendColor(TColor(0xFF0000));
        local->LocalMap().AppendColor(TColor(0x00FF00));
        local->AllocatePixels();
        for (int i = 0; i < 21; ++i) local->Pixels()[i] = uint8_t(i % 3);
        image.AddFrame(std::move(frame));
        image.AddFrame(std::move(local));
        TMemoryStream out;
        image.SaveToStream(out);

        TGIFImage back;
        auto r = Load(back, out.Bytes());
        ASSERT_EQ(r.error, "");
        EXPECT_TRUE(r.warnings.empty());
        ASSERT_EQ(back.FrameCount(), 2);
        EXPECT_EQ(Bytes(back.Frame(0).Pixels(), back.Frame(0).Pixels() + 1200), pixels);
        for (int i = 0; i < 21; ++i) EXPECT_EQ(back.Frame(1).Pixels()[i], i % 3);
        // giflib reads the saved file too, and its first frame must match the full frame's pixels.
        EXPECT_EQ(GiflibDecode(out.Bytes())[0], pixels);
    }
}

TEST(Encode, FrameWithoutLocalMapMayUseIndicesUpToTheMaxBitDepth) {
    TGIFImage image;
    // Five global colours need 3 bits, and a frame without a local map may use an index up to 7 at
    // that depth.
    for (int i = 0; i < 5; ++i) image.GlobalMap().AppendColor(TColor(i));
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->Reposition(0, 0, 8, 1);
    frame->AllocatePixels();
    frame->Pixels()[7] = 7;
    image.AddFrame(std::move(frame));
    TMemoryStream out;
    EXPECT_NO_THROW(image.SaveToStream(out));
}

TEST(Encode, LocalMapIndexEqualToEntryCountFails) {
    TGIFImage image;
    image.GlobalMap().AppendColor(clBlack);
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->Reposition(0, 0, 4, 1);
    for (int i = 0; i < 3; ++i) frame->LocalMap().AppendColor(TColor(i));
    frame->AllocatePixels();
    // The local map has 3 entries, so index 3 is out of range even though 2 bits could hold it.
    frame->Pixels()[2] = 3;
    image.AddFrame(std::move(frame));
    TMemoryStream out;
    EXPECT_THROW(image.SaveToStream(out), GIFException);
}

TEST(Encode, LzwOutputNoLargerThanGiflibs) {
    for (const Case& c : kCases) {
        // Interlaced cases and cases with fewer than 2 bits are skipped; the rest are encoded
        // non-interlaced with their own bit count.
        if (c.interlaced || c.bits < 2) continue;
        const Bytes pixels = c.make(c.w, c.h, c.bits);
        const Bytes ours = WrapInFile(EncodeData(Coding::LZW, pixels, c.w, c.h, c.bits, false, 1 << c.bits),
                                      c.w, c.h, c.bits, false);
        const Bytes theirs = GiflibEncode(c.w, c.h, c.bits, {pixels});
        // giflib writes a GIF89a header the same size as ours; its file holds the same blocks.
        EXPECT_LE(ours.size(), theirs.size()) << c.name;
    }
}

} // namespace
} // namespace zapic::test
