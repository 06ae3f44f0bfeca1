// LZW decoding: against giflib on generated pictures, and hand-made code streams for the
// rules of damaged and unusual data.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif_test_util.h"
#include "platform/exceptions.h"

namespace zapic::test {
namespace {

// Pixels of every frame as our decoder gives them.
std::vector<Bytes> OurPixels(const Bytes& file, LoadResult* result = nullptr) {
    // Loads the file through Load, counts any error as a test failure, and copies PixelBytes bytes
    // from each frame's buffer; warnings reach result only when it is given.
    TGIFImage image;
    LoadResult r = Load(image, file);
    EXPECT_EQ(r.error, "");
    std::vector<Bytes> frames;
    for (int i = 0; i < image.FrameCount(); ++i) {
        TGIFSubImage& f = image.Frame(i);
        frames.emplace_back(f.Pixels(), f.Pixels() + f.PixelBytes());
    }
    if (result) *result = r;
    return frames;
}

Bytes Picture(int w, int h, int bits, uint32_t seed, bool smooth) {
    Bytes px(size_t(w) * h);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential generator, so each seed always gives the same picture. Smooth
            // pictures step with x / 7 + y / 5 and add 1 where the top four bits of s are zero;
            // noise takes bits 16 and up of s; the mask keeps every value below 2^bits.
            s = s * 1664525u + 1013904223u;
            int v = smooth ? ((x / 7 + y / 5) + ((s >> 28) == 0 ? 1 : 0)) : int(s >> 16);
            px[size_t(y) * w + x] = uint8_t(v & ((1 << bits) - 1));
        }
    return px;
}

struct DifferentialCase {
    const char* name;
    int w, h, bits;
    bool smooth, interlaced;
    std::vector<size_t> pieces; // sub-block sizes the data is cut into; empty: giflib's own
};

TEST(LZWDecoder, MatchesGiflib) {
    const DifferentialCase cases[] = {
        {"one pixel", 1, 1, 1, false, false, {}},
        {"noise 2 colours", 37, 11, 1, false, false, {}},
        {"noise 16 colours", 100, 37, 4, false, false, {}},
        {"noise 256 colours", 300, 200, 8, false, false, {}},
        {"smooth 256 colours, long strings", 640, 480, 8, true, false, {}},
        {"smooth 4 colours", 500, 300, 2, true, false, {}},
        {"interlaced noise", 61, 29, 8, false, true, {}},
        {"interlaced heights 2 to 4", 13, 3, 4, true, true, {}},
        {"one-byte sub-blocks with 12-bit codes", 300, 200, 8, false, false, {1}},
        {"sub-blocks of mixed sizes", 640, 480, 8, true, false, {1, 2, 3, 200, 7, 255}},
        {"interlaced, two-byte sub-blocks", 64, 64, 8, true, true, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // giflib encodes the picture, and when pieces are given its image data is re-cut into
        // those sub-block sizes before both decoders read the same bytes.
        Bytes file = GiflibEncode(c.w, c.h, c.bits, {Picture(c.w, c.h, c.bits, 7, c.smooth)}, c.interlaced);
        if (!c.pieces.empty()) file = ReblockImageData(file, c.pieces);
        LoadResult r;
        std::vector<Bytes> ours = OurPixels(file, &r);
        EXPECT_EQ(ours, GiflibDecode(file));
        // Every case is well formed, so no warning may appear.
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(LZWDecoder, AnimationMatchesGiflibFrameByFrame) {
    std::vector<Bytes> frames;
    for (uint32_t i = 0; i < 5; ++i) frames.push_back(Picture(80, 60, 8, i + 1, i % 2 == 0));
    Bytes file = GiflibEncode(80, 60, 8, frames);
    // Frames alternate smooth and noise pictures with seeds 1 to 5; GIF's LZW coding is lossless,
    // so the source frames themselves are the expected pixels.
    EXPECT_EQ(OurPixels(file), frames);
}

// A code stream with the code widths the decoder expects: it adds an entry for every code
// after the first, so the width grows at the same moments.
Bytes Codes(int m, const std::vector<int>& codes, bool withEnd = true, int startWithClears = 1) {
    CodePacker p;
    const int clear = 1 << m;
    // With m = 2, clear is 4, end is 5 and the first free code is 6. The codes at index 0, 1 and 2
    // go out with 3 bits; the free code then reaches 8, so the fourth code takes 4 bits. Once nf
    // reaches 4096 it stops growing and the width stays 12.
    int cs = m + 1, nf = clear + 2, limit = 2 * clear;
    // Extra clear codes add no entry, so they all go out at the starting width; zero leaves the
    // stream without any clear code.
    for (int i = 0; i < startWithClears; ++i) p.Put(clear, cs);
    for (size_t i = 0; i < codes.size(); ++i) {
        p.Put(codes[i], cs);
        if (i > 0 && nf <= 4095) {
            ++nf;
            if (nf >= limit && limit <= 4095) {
                limit *= 2;
                ++cs;
            }
        }
    }
    if (withEnd) p.Put(clear + 1, cs);
    return p.Finish();
}

Bytes Literals(int m, const Bytes& pixels, bool withEnd = true, int startWithClears = 1) {
    return Codes(m, std::vector<int>(pixels.begin(), pixels.end()), withEnd, startWithClears);
}

// One frame of w x h on a screen of the same size, then a comment "after".
Bytes OneFrame(int w, int h, const Bytes& imageData, const Bytes& extensions = {}, int packed = 0) {
    // A header with an eight-entry global table. The comment after the image data lets a test
    // check where reading resumed after the frame.
    Bytes b = Header(w, h, 3);
    Append(b, extensions);
    Append(b, Descriptor(0, 0, w, h, packed));
    Append(b, imageData);
    Append(b, {0x21, 0xFE});
    Append(b, SubBlocks(Bytes{'a', 'f', 't', 'e', 'r'}));
    b.push_back(0x3B);
    return b;
}

struct StreamCase {
    const char* name;
    int w, h;
    Bytes file;
    Bytes pixels;
    std::vector<std::string> warnings;
    std::string error;
};

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> cases;
    const Bytes ten{1, 2, 3, 4, 5, 6, 7, 0, 1, 2};
    Bytes tenThenFill = ten;
    // Without a transparent index, pixels the codes never reach stay 0.
    tenThenFill.resize(16, 0);
    cases.push_back({"end code after 10 of 16 pixels", 4, 4, OneFrame(4, 4, ImageData(3, Literals(3, ten))),
                     tenThenFill, {}, ""});
    Bytes tenThenSeven = ten;
    tenThenSeven.resize(16, 7);
    // Graphic control packed value 1 sets the transparency flag with index 7, so unreached pixels
    // take 7 instead.
    cases.push_back({"transparent fill", 4, 4,
                     OneFrame(4, 4, ImageData(3, Literals(3, ten)), GraphicControl(1, 0, 7)), tenThenSeven, {},
                     ""});
    cases.push_back({"no clear code at the start", 2, 1,
                     OneFrame(2, 1, ImageData(2, Literals(2, {1, 2}, true, 0))), {1, 2}, {}, ""});
    cases.push_back({"several clear codes at the start", 2, 1,
                     OneFrame(2, 1, ImageData(2, Literals(2, {1, 2}, true, 3))), {1, 2}, {}, ""});
    // Codes after the last pixel are ignored: the frame holds only 1 and 2, and no warning is
    // expected.
    cases.push_back({"more codes than pixels", 2, 1, OneFrame(2, 1, ImageData(2, Literals(2, {1, 2, 3, 3, 0}))),
                     {1, 2}, {}, ""});
    {
        // An encoder that clears the table right before it finishes: the end code after the
        // clear code is no pixel, however many pixels came before it.
        const Bytes clearThenEnd = CodePacker().Put(4, 3).Put(1, 3).Put(2, 3).Put(4, 3).Put(5, 3).Finish();
        // All widths are 3: clear, 1, 2, clear, end. With four pixels the last two take the
        // transparent fill 7; with two pixels the trailing clear and end are consumed with no
        // effect on the pixels.
        cases.push_back({"clear and end code before the last pixel", 4, 1,
                         OneFrame(4, 1, ImageData(2, clearThenEnd), GraphicControl(1, 0, 7)), {1, 2, 7, 7}, {}, ""});
        cases.push_back({"clear and end code after the last pixel", 2, 1, OneFrame(2, 1, ImageData(2, clearThenEnd)),
                         {1, 2}, {}, ""});
    }
    // With m = 2 the free code after the clear is 6. Code 6 after literal 1 stands for that string
    // plus its own first pixel, 1 1, which gives 1, 1, 1.
    cases.push_back({"code equal to the next free code", 3, 1,
                     OneFrame(3, 1, ImageData(2, CodePacker().Put(4, 3).Put(1, 3).Put(6, 3).Put(5, 3).Finish())),
                     {1, 1, 1}, {}, ""});
    // Code 7 lies past the free code 6 and is decoded like the equal case: the previous string 2
    // plus its first pixel, which gives 2, 2, 2.
    cases.push_back({"code beyond the next free code", 3, 1,
                     OneFrame(3, 1, ImageData(2, CodePacker().Put(4, 3).Put(2, 3).Put(7, 3).Put(5, 3).Finish())),
                     {2, 2, 2}, {}, ""});
    // Literals 1..5 land in rows 0, 4, 2, 1, 3.
    cases.push_back({"interlaced height 5", 1, 5, OneFrame(1, 5, ImageData(3, Literals(3, {1, 2, 3, 4, 5})), {}, 0x40),
                     {1, 4, 3, 5, 2}, {}, ""});
    // Rows fill in the order 0, 4, 2. Pixels 1 and 2 go to row 0, pixels 3 and 4 to row 4, pixel 5
    // to column 0 of row 2, and every other cell keeps the transparent 7.
    cases.push_back({"interlaced, end code after 5 of 10 pixels", 2, 5,
                     OneFrame(2, 5, ImageData(3, Literals(3, {1, 2, 3, 4, 5})), GraphicControl(1, 0, 7), 0x40),
                     {1, 2, 7, 7, 5, 7, 7, 7, 3, 4}, {}, ""});
    cases.push_back({"interlaced height 1", 3, 1, OneFrame(3, 1, ImageData(3, Literals(3, {1, 2, 3})), {}, 0x40),
                     {1, 2, 3}, {}, ""});
    {
        // The data stops without end code after 3 of 4 pixels, exactly at a byte boundary.
        Bytes data = CodePacker().Put(4, 3).Put(1, 3).Put(2, 3).Put(3, 3).Put(0, 4).Put(0, 4).Finish();
        // Two bytes keep 16 bits: the clear code and literals 1, 2 and 3 at three bits each, then
        // a 4-bit zero code. No further code follows, and the expected result is the underrun
        // warning with the last pixel 0.
        data.resize(2);
        Bytes file = OneFrame(4, 1, ImageData(2, data));
        cases.push_back({"data ends before the last pixel", 4, 1, file, {1, 2, 3, 0}, {gifmsg::BitBufferUnderrun}, ""});
    }
    {
        // Entry 7 gets prefix 7 after a code beyond the table; using it must fail.
        Bytes data = CodePacker().Put(4, 3).Put(0, 3).Put(7, 3).Put(3, 3).Put(7, 4).Put(5, 4).Finish();
        // Trace: 0 is a pixel; 7, beyond the free code 6, adds entry 6; then 3 adds entry 7 with
        // prefix 7, the code before it. The 4-bit 7 that follows has to walk that entry.
        cases.push_back({"self-referencing entry", 10, 1, OneFrame(10, 1, ImageData(2, data)), {}, {},
                         gifmsg::CircularTableEntry});
    }
    {
        // Entries 6 and 7 point at each other.
        Bytes data = CodePacker().Put(4, 3).Put(7, 3).Put(6, 3).Put(1, 3).Put(6, 4).Put(5, 4).Finish();
        cases.push_back({"entries looping through each other", 10, 1, OneFrame(10, 1, ImageData(2, data)), {}, {},
                         gifmsg::CircularTableEntry});
    }
    // A minimum code size of 12 is refused with InvalidData as an error, not as a warning.
    cases.push_back({"minimum code size 12", 2, 1, OneFrame(2, 1, ImageData(12, Bytes{0, 0})), {}, {},
                     gifmsg::InvalidData});
    return cases;
}

TEST(LZWDecoder, CodeStreams) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        LoadResult r = Load(image, c.file);
        // Error cases must carry the exact message and warnings, and they stop here with no frame
        // to check.
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.warnings, c.warnings);
        if (!c.error.empty()) continue;
        // The trailing comment becomes the first extension of a second frame entry, which is why
        // two frames are expected.
        ASSERT_EQ(image.FrameCount(), 2);
        TGIFSubImage& f = image.Frame(0);
        EXPECT_EQ(Bytes(f.Pixels(), f.Pixels() + f.PixelBytes()), c.pixels);
        // The block after the frame's data was read from the right place.
        auto* comment = dynamic_cast<TGIFCommentExtension*>(image.Frame(1).ExtensionItems().Extension(0));
        ASSERT_NE(comment, nullptr);
        EXPECT_EQ(comment->TextLines, std::vector<std::string>{"after"});
    }
}

Bytes Pixels(const TGIFSubImage& f) { return Bytes(f.Pixels(), f.Pixels() + f.PixelBytes()); }

// Long literal streams: the table fills up, and far from the frame's end.
TEST(LZWDecoder, FullTableKeepsTwelveBitCodes) {
    Bytes pixels(20000);
    // At m = 8 the free code climbs from 258 to 4096 after 3838 codes. The remaining 16000 or so
    // literals must then be read at 12 bits without any clear code.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 31) ^ (i >> 3));
    Bytes file = OneFrame(200, 100, ImageData(8, Literals(8, pixels)));
    TGIFImage image;
    LoadResult r = Load(image, file);
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(Pixels(image.Frame(0)), pixels);
}

// A code beyond the table deep in a large frame: from there the table is walked entry by entry,
// and the entries that intact data made before must still hold their strings.
TEST(LZWDecoder, CodeBeyondTheTableAfterManyEntries) {
    Bytes literals(3000);
    for (size_t i = 0; i < literals.size(); ++i) literals[i] = uint8_t((i * 7) ^ (i >> 4));
    std::vector<int> codes(literals.begin(), literals.end());
    // The first literal adds no entry, so 3000 literals leave the free code at 258 + 2999 = 3257,
    // and entry 258 + k holds literals k and k + 1.
    const int nextFree = 256 + 2 + int(literals.size()) - 1;
    codes.push_back(nextFree + 10); // the previous string and its first pixel
    codes.push_back(256 + 2 + 5);   // entry 5: literals 5 and 6
    Bytes expected = literals;
    Append(expected, {literals.back(), literals.back(), literals[5], literals[6]});
    // Literals i % 251 pad the output to the frame's 100 x 100 = 10000 pixels.
    while (expected.size() < 10000) {
        codes.push_back(int(expected.size() % 251));
        expected.push_back(uint8_t(expected.size() % 251));
    }
    Bytes file = OneFrame(100, 100, ImageData(8, Codes(8, codes)));
    TGIFImage image;
    LoadResult r = Load(image, file);
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(Pixels(image.Frame(0)), expected);
}

// A sub-block that claims more bytes than the file has left: the warning comes only when the
// codes reach into it.
TEST(LZWDecoder, SubBlockLongerThanTheFile) {
    Bytes codesInIt{50}; // claims 50 bytes; the file ends after the codes
    Append(codesInIt, Literals(3, {1, 2, 3, 4}));
    // Codes for 1 and 2 with their end code sit in complete sub-blocks, followed by a block that
    // claims 50 bytes with only two left. The end code comes before that block, so there is no
    // warning and the rest keeps the fill 0.
    Bytes codesBeforeIt = SubBlocks(Literals(3, {1, 2}), 255, false);
    Append(codesBeforeIt, {50, 0x21, 0xFE});
    struct Case {
        const char* name;
        Bytes data; // after the minimum code size
        Bytes pixels;
        std::vector<std::string> warnings;
    } cases[] = {
        {"the codes are in it", codesInIt, {1, 2, 3, 4}, {gifmsg::PrematureEnd}},
        {"the end code comes before it", codesBeforeIt, {1, 2, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = Header(4, 1, 3);
        Append(b, Descriptor(0, 0, 4, 1));
        // Minimum code size 3, then the case's sub-blocks; no trailer follows.
        b.push_back(3);
        Append(b, c.data);
        TGIFImage image;
        LoadResult r = Load(image, b);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.warnings, c.warnings);
        ASSERT_EQ(image.FrameCount(), 1);
        EXPECT_EQ(Pixels(image.Frame(0)), c.pixels);
    }
}

TEST(LZWDecoder, MissingCodeSizeLeavesTheFill) {
    Bytes b = Header(2, 2, 3);
    Append(b, GraphicControl(1, 0, 5));
    Append(b, Descriptor(0, 0, 2, 2));
    TGIFImage image;
    LoadResult r = Load(image, b);
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.warnings.empty());
    // The file ends right after the descriptor. There is no error and no warning, and every pixel
    // keeps the transparent index 5.
    EXPECT_EQ(Bytes(image.Frame(0).Pixels(), image.Frame(0).Pixels() + 4), Bytes(4, 5));
}

long MaxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is the peak resident size, counted in KiB on Linux, so a difference shows how far
    // the peak grew.
    return u.ru_maxrss;
}

TEST(LZWDecoder, HugeFramesInTinyFiles) {
    Bytes data = ImageData(2, Literals(2, {1, 2, 3}));
    {
        SCOPED_TRACE("beyond the bitmap limits: refused before allocating");
        Bytes b = Header(10, 10, 2);
        // A 65535 x 65535 frame must throw EOutOfResources and leave no frame behind.
        Append(b, Descriptor(0, 0, 65535, 65535));
        Append(b, data);
        TGIFImage image;
        TMemoryStream stream(b);
        EXPECT_THROW(image.LoadFromStream(stream), EOutOfResources);
        EXPECT_EQ(image.FrameCount(), 0);
    }
    {
        SCOPED_TRACE("beyond the image's budget");
        Bytes b = Header(10, 10, 2);
        Append(b, Descriptor(0, 0, 2000, 2000));
        Append(b, data);
        TGIFImage image;
        // 2000 x 2000 = 4000000 pixel bytes exceed the 1 MiB budget.
        image.MaxLoadPixelBytes = 1 << 20;
        TMemoryStream stream(b);
        EXPECT_THROW(image.LoadFromStream(stream), EOutOfResources);
    }
#if !defined(__SANITIZE_ADDRESS__)
    {
        SCOPED_TRACE("within the limits: memory is used only where the data writes");
        Bytes b = Header(10, 10, 2);
        Append(b, Descriptor(0, 0, 20000, 20000));
        Append(b, data);
        const long before = MaxRssKiB();
        TGIFImage image;
        LoadResult r = Load(image, b);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(image.Frame(0).PixelBytes(), 400000000u);
        EXPECT_EQ(image.Frame(0).PixelAt(1, 0), 2);
        EXPECT_EQ(image.Frame(0).PixelAt(19999, 19999), 0);
        // 400000000 pixel bytes are reported, yet the peak may grow by less than 64 MiB; only the
        // first row's pixels 1, 2, 3 are written.
        EXPECT_LT(MaxRssKiB() - before, 64 * 1024);
    }
    {
        SCOPED_TRACE("interlaced, within the limits: only the rows the data reached are moved");
        Bytes b = Header(10, 10, 2);
        Append(b, Descriptor(0, 0, 20000, 20000, 0x40));
        Append(b, data);
        const long before = MaxRssKiB();
        TGIFImage image;
        LoadResult r = Load(image, b);
        ASSERT_EQ(r.error, "");
        // All three pixels lie in row 0, the first interlace row, so row 1 must still read 0 and
        // the peak must stay under 64 MiB.
        EXPECT_EQ(image.Frame(0).PixelAt(2, 0), 3);
        EXPECT_EQ(image.Frame(0).PixelAt(0, 1), 0);
        EXPECT_EQ(image.Frame(0).PixelAt(19999, 19999), 0);
        EXPECT_LT(MaxRssKiB() - before, 64 * 1024);
    }
#endif
}

} // namespace
} // namespace zapic::test
