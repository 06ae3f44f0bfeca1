// The file format as read: block walking, extensions, and every error and warning of the reader.
#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif_test_util.h"

namespace zapic::test {
namespace {

// Image data of a frame whose pixels are 1, 2, 3, ... (minimum code size 3).
Bytes SmallData(int pixels) {
    // The minimum code size is 3, so clear is 8 and end is 9. For four pixels the next entry only
    // reaches 13, below 16, so every code fits in 4 bits.
    CodePacker p;
    p.Put(8, 4);
    // The pixels are 1, 2, 3, 4, so in a 2 x 2 frame the pixel at (1, 1) is 4.
    for (int i = 0; i < pixels; ++i) p.Put((i + 1) & 7, 4); // 4-bit codes are enough for a few pixels
    p.Put(9, 4);
    return ImageData(3, p.Finish());
}

Bytes Image2x2() {
    Bytes b = Descriptor(0, 0, 2, 2);
    Append(b, SmallData(4));
    return b;
}

Bytes AppExtension(const std::string& identity, const Bytes& payloadBlocks, int blockSize = -1) {
    // blockSize defaults to the identity's length. payloadBlocks is appended raw, so it must carry
    // its own length bytes and terminator.
    Bytes b{0x21, 0xFF, uint8_t(blockSize < 0 ? int(identity.size()) : blockSize)};
    Append(b, identity);
    Append(b, payloadBlocks);
    return b;
}

Bytes Comment(const std::vector<Bytes>& blocks) {
    Bytes b{0x21, 0xFE};
    for (const Bytes& block : blocks) {
        // Each block is written as one length byte then its bytes; blocks are kept under 256
        // bytes, since the length is cast to uint8_t.
        b.push_back(uint8_t(block.size()));
        Append(b, block);
    }
    b.push_back(0);
    return b;
}

// By default the header is a 2 x 2 screen with an 8-entry (3-bit) global table.
Bytes File(std::initializer_list<Bytes> parts, bool trailer = true, const Bytes& header = Header(2, 2, 3)) {
    Bytes b = header;
    for (const Bytes& p : parts) Append(b, p);
    if (trailer) b.push_back(0x3B);
    return b;
}

struct ReadCase {
    const char* name;
    Bytes file;
    std::string error;
    std::vector<std::string> warnings;
    int frames; // -1: not checked
};

TEST(GIFReader, ErrorsAndWarnings) {
    Bytes junkThenSignature{'J', 'U', 'N', 'K'};
    Append(junkThenSignature, File({Image2x2()}));
    Bytes lowerCase = File({Image2x2()});
    // Overwrites the six signature bytes in place, leaving the rest of the file as it was.
    std::copy_n("gif89a", 6, lowerCase.begin());
    Bytes oddVersion = File({Image2x2()});
    std::copy_n("GIF12x", 6, oddVersion.begin());
    Bytes strayByte = File({Image2x2(), Bytes{0x55}, Image2x2()});
    Bytes gceShort = Header(2, 2, 3);
    // The block declares 4 bytes, but only one follows before the file ends.
    Append(gceShort, {0x21, 0xF9, 4, 1});

    // In these cases the signature matches in any case and is found past leading junk, and the
    // version bytes are not checked. Zero bytes between blocks are skipped. A stray byte ends the
    // block walk with two warnings. An unknown extension label is stepped over with a warning. A
    // truncated trailing control extension only warns.
    const ReadCase cases[] = {
        {"lower-case signature", lowerCase, "", {}, 1},
        {"unknown version bytes", oddVersion, "", {}, 1},
        {"signature four bytes further on", junkThenSignature, "", {}, 1},
        {"no signature", Bytes(20, 'x'), gifmsg::InvalidSignature, {}, 0},
        {"file ends in the screen descriptor", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, gifmsg::PrematureEnd, {}, 0},
        {"file ends in the global table", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0, 1, 2},
         gifmsg::PrematureEnd, {}, 0},
        {"zero bytes between blocks", File({Bytes{0, 0}, Image2x2(), Bytes{0}, Image2x2(), Bytes{0, 0}}), "", {}, 2},
        {"no trailer", File({Image2x2()}, false), "", {}, 1},
        {"stray byte between images", strayByte, "", {gifmsg::UnknownBlockType, gifmsg::InvalidTrailer}, 1},
        {"extension label 0x02 is stepped over", File({Bytes{0x21, 0x02, 2, 'x', 'y', 0}, Image2x2()}), "",
         {gifmsg::UnknownExtensionType}, 1},
        {"unknown extension ends early", File({Bytes{0x21, 0x02, 5, 'x'}}, false), gifmsg::PrematureEnd,
         {gifmsg::UnknownExtensionType}, 0},
        {"extension label missing", File({Bytes{0x21}}, false), gifmsg::UnknownExtensionType, {}, 0},
        {"zero byte between control extension and image", File({GraphicControl(0, 5, 0), Bytes{0}, Image2x2()}),
         "", {gifmsg::InvalidExtensionIntroducer}, 2},
        {"application block size below 10", File({AppExtension("NETSCAPE", {0}, 8)}),
         gifmsg::UnsupportedAppBlockSize, {}, 0},
        {"application block size above 11", File({AppExtension("NETSCAPE2.0X", {0})}), gifmsg::UnsupportedAppBlockSize,
         {}, 0},
        {"loop sub-block too short", File({AppExtension("NETSCAPE2.0", {2, 1, 0, 0})}), gifmsg::InvalidData, {}, 0},
        {"buffer sub-block too short", File({AppExtension("NETSCAPE2.0", {3, 2, 0, 0, 0})}), gifmsg::InvalidData, {}, 0},
        {"comment ends early", File({Bytes{0x21, 0xFE, 10, 'a'}}, false), gifmsg::PrematureEnd, {}, 0},
        {"image descriptor ends early", File({Bytes{0x2C, 0, 0, 2}}, false), gifmsg::PrematureEnd, {}, 0},
        {"graphic control at the end of the file", gceShort, "", {gifmsg::PrematureEnd}, 1},
        {"zero-width image", File({Descriptor(0, 0, 0, 2), SmallData(4)}), "", {gifmsg::ExceedsScreen}, 1},
        {"frame beyond the screen", File({Descriptor(5, 5, 2, 2), SmallData(4)}), "", {}, 1},
    };
    // The error and the full list of warnings must match exactly; the frame count is checked only
    // for loads that succeed.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        LoadResult r = Load(image, c.file);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.warnings, c.warnings);
        if (c.error.empty()) {
            EXPECT_EQ(image.FrameCount(), c.frames);
        }
    }
}

TEST(GIFReader, SidesUpToTheFormatsMaximum) {
    // 65535 is the largest side a 16-bit field holds. The data gives only four pixels, and the
    // load is still expected to succeed. The still bitmap made from the image keeps both sides.
    for (auto [w, h] : {std::pair{65535, 1}, std::pair{1, 65535}}) {
        SCOPED_TRACE(w);
        TGIFImage image;
        ASSERT_EQ(Load(image, File({Descriptor(0, 0, w, h), SmallData(4)}, true, Header(w, h, 3))).error, "");
        ASSERT_EQ(image.FrameCount(), 1);
        EXPECT_EQ(image.Frame(0).Width(), w);
        TBitmap still;
        still.Assign(image);
        EXPECT_EQ(still.Width(), w);
        EXPECT_EQ(still.Height(), h);
    }
}

TEST(GIFReader, PixelBudgetKeepsTheFramesThatFit) {
    TGIFImage image;
    // The default budget is the larger of 1 GiB and a quarter of physical memory.
    EXPECT_EQ(image.MaxLoadPixelBytes,
              std::max<int64_t>(int64_t(1) << 30, int64_t(sysconf(_SC_PHYS_PAGES)) / 4 * sysconf(_SC_PAGESIZE)));
    // Each 2 x 2 frame takes 4 bytes: two fit in 10, a third would need 12. The third is dropped
    // with one warning, and the frames that fit keep their pixels.
    image.MaxLoadPixelBytes = 10; // two 2 x 2 frames
    LoadResult r = Load(image, File({Image2x2(), Image2x2(), Image2x2()}));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.warnings, std::vector<std::string>{gifmsg::FramesBeyondBudget});
    EXPECT_EQ(image.FrameCount(), 2);
    EXPECT_EQ(image.Frame(1).PixelAt(1, 1), 4);

    // Even the first frame needs 4 bytes, more than 3, so the load fails and no frame is kept.
    image.MaxLoadPixelBytes = 3;
    r = Load(image, File({Image2x2(), Image2x2()}));
    EXPECT_NE(r.error, "") << "not even the first frame fits";
    EXPECT_EQ(image.FrameCount(), 0);
}

TEST(GIFReader, GlobalTableSizes) {
    for (int bits : {1, 8}) {
        TGIFImage image;
        ASSERT_EQ(Load(image, File({Image2x2()}, true, Header(2, 2, bits))).error, "");
        // The table holds 1 << bits entries, and the header leaves the sorted flag unset.
        EXPECT_EQ(image.GlobalMap().EntryCount(), 1 << bits);
        EXPECT_FALSE(image.GlobalMap().SortedFlag());
    }
}

// After the stray 0x55 nothing more is read, but the frame before it keeps its pixels.
TEST(GIFReader, StrayByteKeepsTheFirstFrame) {
    TGIFImage image;
    Load(image, File({Image2x2(), Bytes{0x55}, Image2x2()}));
    ASSERT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.Frame(0).PixelAt(1, 1), 4);
}

TEST(GIFReader, ZeroByteSplitsControlExtensionFromItsImage) {
    TGIFImage image;
    // The zero byte cuts the control extension off from the image: it forms a frame of its own
    // with no pixels, and the image's frame has no extensions and no transparency.
    Load(image, File({GraphicControl(1, 5, 3), Bytes{0}, Image2x2()}));
    ASSERT_EQ(image.FrameCount(), 2);
    EXPECT_TRUE(image.Frame(0).HasNoPixels());
    ASSERT_NE(image.Frame(0).ControlExtension(), nullptr);
    EXPECT_TRUE(image.Frame(0).IsTransparent());
    EXPECT_EQ(image.Frame(1).ExtensionItems().ItemCount(), 0);
    EXPECT_FALSE(image.Frame(1).HasNoPixels());
    EXPECT_FALSE(image.Frame(1).IsTransparent());
}

TEST(GIFReader, GraphicControlFields) {
    // 0x0B is disposal 2 in bits 2 to 4, plus the input flag 0x02 and the transparency flag 0x01.
    // The delay 0x012C is 300 and the transparent index is 9.
    Bytes gce{0x21, 0xF9, 5, 0x0B /* disposal 2, input, transparent */, 0x2C, 0x01, 9, 0};
    TGIFImage image;
    ASSERT_EQ(Load(image, File({gce, Image2x2()})).error, "");
    TGIFGraphicControlExtension* c = image.Frame(0).ControlExtension();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ControlBlock.BlockSize, 5); // declared 5, still read as 6 bytes
    EXPECT_EQ(c->DisposalMethod(), 2);
    EXPECT_TRUE(c->WaitsForInput());
    EXPECT_TRUE(c->TransparencyOn());
    EXPECT_EQ(c->DelayTime(), 300);
    EXPECT_EQ(c->TransparentIndex(), 9);
    EXPECT_TRUE(image.Frame(0).IsTransparent());
}

TEST(GIFReader, LoopingExtension) {
    struct Case {
        const char* name;
        Bytes payload;
        int loopCount, bufferBytes;
    } cases[] = {
        {"loop count 0", {3, 1, 0, 0, 0}, 0, 0},
        {"loop count 5 and buffer size", {3, 1, 5, 0, 5, 2, 0x10, 0, 0, 0, 0}, 5, 16},
        {"identifier 9 reads as 1", {3, 9, 7, 0, 0}, 7, 0},
        {"unknown identifier and extra bytes skipped", {2, 4, 0xAA, 4, 1, 3, 0, 0xBB, 0}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both identities must yield the same looping extension, with the same values.
        for (const char* identity : {"NETSCAPE2.0", "ANIMEXTS1.0"}) {
            TGIFImage image;
            ASSERT_EQ(Load(image, File({AppExtension(identity, c.payload), Image2x2()})).error, "");
            auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(image.Frame(0).ExtensionItems().Extension(0));
            ASSERT_NE(loop, nullptr);
            EXPECT_EQ(loop->LoopCount, c.loopCount);
            EXPECT_EQ(loop->BufferBytes, c.bufferBytes);
        }
    }
}

// Saves an image that holds only frames without pixels (the pixel encoder is not needed).
Bytes Save(TGIFImage& image) {
    TMemoryStream out;
    image.SaveToStream(out);
    return out.Bytes();
}

// Drops the first headerSize bytes, so only the blocks after the header are compared.
Bytes After(const Bytes& file, size_t headerSize) { return Bytes(file.begin() + long(headerSize), file.end()); }

TEST(GIFReader, UnknownApplicationExtensionsRoundTrip) {
    // An 11-byte identity splits into an 8-byte identifier and a 3-byte authentication. The
    // payload holds two sub-blocks, "abc" and one zero byte, before its terminator, and saving
    // gives back exactly these bytes.
    const Bytes ext = AppExtension("XMP DataXMP", {3, 'a', 'b', 'c', 1, 0, 0});
    TGIFImage image;
    ASSERT_EQ(Load(image, File({ext})).error, "");
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(image.Frame(0).ExtensionItems().Extension(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->Identifier(), "XMP Data");
    EXPECT_EQ(unknown->Authentication(), "XMP");
    ASSERT_EQ(unknown->DataBlocks.size(), 2u);
    Bytes expected = ext;
    expected.push_back(0x3B);
    EXPECT_EQ(After(Save(image), Header(2, 2, 3).size()), expected);
}

TEST(GIFReader, UnknownExtensionLabelsAreKeptForSaving) {
    // Label 0x02 with the sub-blocks "abc" and "d". It stays the frame's first extension, ahead of
    // the control extension, and is saved byte for byte.
    const Bytes ext{0x21, 0x02, 3, 'a', 'b', 'c', 1, 'd', 0};
    TGIFImage image;
    ASSERT_EQ(Load(image, File({ext, GraphicControl(0, 7, 0), Image2x2()})).warnings,
              std::vector<std::string>{gifmsg::UnknownExtensionType});
    ASSERT_EQ(image.FrameCount(), 1);
    auto* unknown = dynamic_cast<TGIFUnknownExtension*>(image.Frame(0).ExtensionItems().Extension(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->Label, 0x02);
    ASSERT_EQ(unknown->DataBlocks.size(), 2u);
    ASSERT_NE(image.Frame(0).ControlExtension(), nullptr);
    EXPECT_EQ(image.Frame(0).ControlExtension()->DelayTime(), 7);
    const Bytes saved = Save(image);
    EXPECT_NE(std::search(saved.begin(), saved.end(), ext.begin(), ext.end()), saved.end());
    // A copy of the frame keeps it too.
    TGIFImage copy;
    copy.Assign(image);
    EXPECT_NE(dynamic_cast<TGIFUnknownExtension*>(copy.Frame(0).ExtensionItems().Extension(0)), nullptr);
}

TEST(GIFReader, IdentityBlockOfTenBytes) {
    // Block size 10: the identity borrows its eleventh byte from the first payload sub-block.
    const Bytes ext = AppExtension("ABCDEFGHIJ", {2, 'x', 'y', 0}, 10);
    TGIFImage image;
    ASSERT_EQ(Load(image, File({ext})).error, "");
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(image.Frame(0).ExtensionItems().Extension(0));
    ASSERT_NE(unknown, nullptr);
    // The eleventh identity byte is 2, the length of the first payload sub-block. The save writes
    // a block size of 11 with that byte, and then writes it again as the length of the sub-block
    // 'x', 'y'.
    EXPECT_EQ(unknown->AppIdentity[10], 2);
    Bytes saved = After(Save(image), Header(2, 2, 3).size());
    Bytes expected{0x21, 0xFF, 11};
    Append(expected, "ABCDEFGHIJ");
    Append(expected, {2, 2, 'x', 'y', 0, 0x3B});
    EXPECT_EQ(saved, expected);
}

TEST(GIFReader, CommentsAsLines) {
    // Each sub-block becomes one line, and a line stops at a zero byte, so "ab\0c" reads as "ab".
    Bytes cut{'a', 'b', 0, 'c'};
    TGIFImage image;
    ASSERT_EQ(Load(image, File({Comment({Bytes{'h', 'i'}, cut})})).error, "");
    auto* comment = dynamic_cast<TGIFCommentExtension*>(image.Frame(0).ExtensionItems().Extension(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->TextLines, (std::vector<std::string>{"hi", "ab"}));

    // On save a 300-character line is split into blocks of 255 and 45, and an empty line writes
    // nothing. Reading back gives one line per block: three lines.
    comment->TextLines = {std::string(300, 'x'), "", "end"};
    TGIFImage reread;
    Bytes saved = Save(image);
    Bytes expectedBody{0x21, 0xFE, 255};
    Append(expectedBody, std::string(255, 'x'));
    expectedBody.push_back(45);
    Append(expectedBody, std::string(45, 'x'));
    Append(expectedBody, {3, 'e', 'n', 'd', 0, 0x3B});
    EXPECT_EQ(After(saved, Header(2, 2, 3).size()), expectedBody);
    ASSERT_EQ(Load(reread, saved).error, "");
    auto* back = dynamic_cast<TGIFCommentExtension*>(reread.Frame(0).ExtensionItems().Extension(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->TextLines, (std::vector<std::string>{std::string(255, 'x'), std::string(45, 'x'), "end"}));
}

TEST(GIFReader, ExtensionsAfterTheLastImageFormAFrame) {
    TGIFImage image;
    // Extensions after the last image form a frame of their own with no pixels and height 0, and
    // the image is not empty.
    ASSERT_EQ(Load(image, File({Image2x2(), Comment({Bytes{'z'}})})).error, "");
    ASSERT_EQ(image.FrameCount(), 2);
    TGIFSubImage& last = image.Frame(1);
    EXPECT_TRUE(last.HasNoPixels());
    EXPECT_FALSE(image.Empty());
    try {
        last.RowAt(0);
        ADD_FAILURE() << "RowAt of a frame without pixels must fail";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), gifmsg::InvalidPixelCoordinates); // its height is 0
    }
    TGIFImage copy;
    copy.Assign(image);
    ASSERT_EQ(copy.FrameCount(), 2);
    // The copy keeps the trailing frame but none of its extensions.
    EXPECT_EQ(copy.Frame(1).ExtensionItems().ItemCount(), 0);
}

TEST(GIFReader, FailedLoadKeepsFramesReadAndRewindsTheStream) {
    Bytes file = Header(2, 2, 3);
    // Four bytes of something else come before the signature. The truncated application block then
    // makes the load fail.
    file.insert(file.begin(), {'p', 'r', 'e', 'f'}); // read after 4 bytes of something else
    Append(file, Image2x2());
    Append(file, AppExtension("NETSCAPE", {0}, 8));
    TMemoryStream stream(file);
    TGIFImage image;
    EXPECT_THROW(image.LoadFromStream(stream), GIFException);
    // A failed load moves the stream back to where reading began, position 0 here, and keeps the
    // frame read before the error.
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(image.FrameCount(), 1);
}

TEST(GIFReader, ProgressOfALoad) {
    std::vector<std::pair<TProgressStage, int>> seen;
    TGIFImage image;
    image.OnProgress = [&](void*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string& m) {
        EXPECT_EQ(m, gifmsg::Loading);
        seen.emplace_back(stage, percent);
    };
    Load(image, File({Image2x2(), Image2x2()}));
    // Two frames give four reports: starting at 0, running, and ending at 100. A file with no
    // signature ends its report at 0.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.front(), std::make_pair(TProgressStage::psStarting, 0));
    EXPECT_EQ(seen[1].first, TProgressStage::psRunning);
    EXPECT_EQ(seen.back(), std::make_pair(TProgressStage::psEnding, 100));
    seen.clear();
    Load(image, Bytes(3, 'x'));
    EXPECT_EQ(seen.back(), std::make_pair(TProgressStage::psEnding, 0));
}

} // namespace
} // namespace zapic::test
