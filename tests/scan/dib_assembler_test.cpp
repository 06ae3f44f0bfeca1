// Pages assembled from SANE frames: every frame format and depth, padding, split reads,
// open-ended heights, and parameters a damaged or hostile device might send.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/exceptions.h"
#include "scan/dib_assembler.h"

namespace zapic {
namespace {

// Builds the parameters of one frame; `last` becomes SANE's true or false, and every field not set
// here stays zero from the value-initialisation.
SANE_Parameters Params(SANE_Frame format, int depth, int width, int lines, int bytesPerLine, bool last = true) {
    SANE_Parameters p{};
    p.format = format;
    p.last_frame = last ? SANE_TRUE : SANE_FALSE;
    p.depth = depth;
    p.pixels_per_line = width;
    p.lines = lines;
    p.bytes_per_line = bytesPerLine;
    return p;
}

// Format 11, a JPEG file: beyond the enumeration, so set as the number a device would send.
SANE_Parameters JpegFrame() {
    // A valid two-by-two grey frame, so the format is the only thing wrong with it.
    SANE_Parameters p = Params(SANE_FRAME_GRAY, 8, 2, 2, 2);
    const int jpeg = 0x0B;
    // Copies the raw int into the field instead of assigning an enumerator, so the frame carries a
    // format no enumerator names.
    std::memcpy(&p.format, &jpeg, sizeof jpeg);
    return p;
}

// Feeds each frame through BeginFrame, Add and EndFrame in that order, then takes the page. With
// chunk 0 a frame's bytes go in one Add; otherwise they go in pieces of `chunk` bytes with a
// shorter last piece, e.g. 6 bytes at chunk 5 give 5 then 1.
TPackedDib Assemble(const std::vector<std::pair<SANE_Parameters, std::vector<uint8_t>>>& frames, size_t chunk = 0) {
    TDibAssembler a;
    for (const auto& [p, bytes] : frames) {
        a.BeginFrame(p);
        if (chunk == 0) {
            a.Add(bytes.data(), bytes.size());
        } else {
            for (size_t i = 0; i < bytes.size(); i += chunk) a.Add(bytes.data() + i, std::min(chunk, bytes.size() - i));
        }
        a.EndFrame();
    }
    return a.TakePage();
}

// Copies only the first `bytes` bytes of row y, so the row's padding never reaches the comparison.
std::vector<uint8_t> Row(TPackedDib& dib, int y, int bytes) {
    const uint8_t* row = PackedDibRow(dib, y);
    return std::vector<uint8_t>(row, row + bytes);
}

// Puts `high` in the upper eight bits, e.g. Native(0x12, 0x34) is 0x1234.
uint16_t Native(uint8_t high, uint8_t low) { return uint16_t(high << 8 | low); }

// Copies each sample in the machine's own byte order, as a device's 16-bit samples arrive, so a
// test can expect the high byte whatever the host's endianness.
std::vector<uint8_t> Samples16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> out(values.size() * 2);
    size_t i = 0;
    for (uint16_t v : values) std::memcpy(&out[2 * i++], &v, 2);
    return out;
}

struct FrameCase {
    const char* name;
    std::vector<std::pair<SANE_Parameters, std::vector<uint8_t>>> frames;
    // The DIB's expected bits per pixel, width and height.
    int bits, width, height;
    std::vector<std::vector<uint8_t>> rows; // expected DIB rows, top-down, pixel bytes only
};

// Worked example, RGB 1 bit: 0b10001100 gives pixel 0 red 1, green 0, blue 0 and pixel 1 red 0,
// green 1, blue 1, which become blue-green-red bytes 0,0,255 and 255,255,0.
TEST(DibAssembler, EveryFrameFormatAndDepthBecomesTheRightDib) {
    const FrameCase cases[] = {
        {"grey 8 bits, one padding byte per line",
         {{Params(SANE_FRAME_GRAY, 8, 2, 2, 3), {10, 20, 99, 30, 40, 99}}},
         8, 2, 2, {{10, 20}, {30, 40}}},
        {"grey 16 bits keeps the high byte",
         {{Params(SANE_FRAME_GRAY, 16, 2, 1, 4), Samples16({Native(0x12, 0x34), Native(0xAB, 0xCD)})}},
         8, 2, 1, {{0x12, 0xAB}}},
        {"line art, 1 is black as the colour table says",
         {{Params(SANE_FRAME_GRAY, 1, 9, 1, 2), {0x81, 0x80}}},
         1, 9, 1, {{0x81, 0x80}}},
        {"RGB 8 bits becomes blue-green-red",
         {{Params(SANE_FRAME_RGB, 8, 2, 1, 6), {1, 2, 3, 4, 5, 6}}},
         24, 2, 1, {{3, 2, 1, 6, 5, 4}}},
        {"RGB 16 bits",
         {{Params(SANE_FRAME_RGB, 16, 1, 1, 6), Samples16({Native(0x10, 1), Native(0x20, 2), Native(0x30, 3)})}},
         24, 1, 1, {{0x30, 0x20, 0x10}}},
        {"RGB 1 bit per sample",
         {{Params(SANE_FRAME_RGB, 1, 2, 1, 1), {0b10001100}}},
         24, 2, 1, {{0, 0, 255, 255, 255, 0}}},
        {"three passes in the order green, blue, red",
         {{Params(SANE_FRAME_GREEN, 8, 2, 1, 2, false), {20, 21}},
          {Params(SANE_FRAME_BLUE, 8, 2, 1, 2, false), {30, 31}},
          {Params(SANE_FRAME_RED, 8, 2, 1, 2, true), {10, 11}}},
         24, 2, 1, {{30, 20, 10, 31, 21, 11}}},
        {"a height the device did not know",
         {{Params(SANE_FRAME_GRAY, 8, 1, -1, 1), {1, 2, 3}}},
         8, 1, 3, {{1}, {2}, {3}}},
        {"lines past the announced height are dropped",
         {{Params(SANE_FRAME_GRAY, 8, 1, 2, 1), {1, 2, 3, 4}}},
         8, 1, 2, {{1}, {2}}},
        {"lines that never came stay blank",
         {{Params(SANE_FRAME_GRAY, 8, 1, 3, 1), {7}}},
         8, 1, 3, {{7}, {0}, {0}}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is fed whole, one byte at a time and five bytes at a time, so lines and 16-bit
        // samples split across Add calls must give the same page.
        for (size_t chunk : {size_t(0), size_t(1), size_t(5)}) {
            TPackedDib dib = Assemble(c.frames, chunk);
            EXPECT_EQ(PackedDibBits(dib.Bytes), c.bits);
            EXPECT_EQ(PackedDibWidth(dib.Bytes), c.width);
            // Stops this case on a wrong height, since the row loop below reads c.height rows from
            // the DIB.
            ASSERT_EQ(PackedDibHeight(dib.Bytes), c.height);
            for (int y = 0; y < c.height; ++y)
                EXPECT_EQ(Row(dib, y, int(c.rows[size_t(y)].size())), c.rows[size_t(y)]) << "row " << y;
        }
    }
}

TEST(DibAssembler, ThePictureReadsBackThroughItsColourTable) {
    // With 8 bits, 200 must come back through the table as the grey RGB(200, 200, 200); pixel (1,
    // 0) is the second pixel of the top line.
    TPackedDib grey = Assemble({{Params(SANE_FRAME_GRAY, 8, 2, 2, 2), {0, 200, 100, 255}}});
    TBitmap picture = PackedDibToBitmap(grey.Bytes);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.PixelColor(1, 0), RGB(200, 200, 200));
    EXPECT_EQ(picture.PixelColor(0, 1), RGB(100, 100, 100));

    // 0b01000000 sets only the second pixel's bit, so pixel 0 must read white and pixel 1 black.
    TPackedDib lineArt = Assemble({{Params(SANE_FRAME_GRAY, 1, 2, 1, 1), {0b01000000}}});
    TBitmap bits = PackedDibToBitmap(lineArt.Bytes);
    EXPECT_EQ(bits.PixelColor(0, 0), clWhite);
    EXPECT_EQ(bits.PixelColor(1, 0), clBlack);
}

TEST(DibAssembler, RefusesWhatNoDeviceShouldSend) {
    struct Bad {
        const char* name;
        std::vector<SANE_Parameters> frames;
    };
    // The largest width or height a bitmap may have; the cases step just past it.
    const int max = TBitmapLimits::MaxDimension;
    const Bad cases[] = {
        {"4 bits per sample", {Params(SANE_FRAME_GRAY, 4, 2, 2, 1)}},
        {"a JPEG frame", {JpegFrame()}},
        {"no pixels per line", {Params(SANE_FRAME_GRAY, 8, 0, 2, 0)}},
        {"negative pixels per line", {Params(SANE_FRAME_GRAY, 8, -5, 2, 4)}},
        {"too wide", {Params(SANE_FRAME_GRAY, 8, max + 1, 2, max + 1)}},
        {"no lines", {Params(SANE_FRAME_GRAY, 8, 2, 0, 2)}},
        {"lines below -1", {Params(SANE_FRAME_GRAY, 8, 2, -7, 2)}},
        {"too many lines", {Params(SANE_FRAME_GRAY, 8, 2, max + 1, 2)}},
        {"lines shorter than their pixels", {Params(SANE_FRAME_RGB, 8, 10, 2, 29)}},
        {"absurd line padding", {Params(SANE_FRAME_GRAY, 8, 10, 2, 1 << 30)}},
        {"more pixel bytes than allowed", {Params(SANE_FRAME_RGB, 8, max, max, max * 3)}},
        {"a second whole frame", {Params(SANE_FRAME_GRAY, 8, 2, 2, 2, false), Params(SANE_FRAME_GRAY, 8, 2, 2, 2)}},
        {"the same colour twice",
         {Params(SANE_FRAME_RED, 8, 2, 2, 2, false), Params(SANE_FRAME_RED, 8, 2, 2, 2)}},
        {"colours of different widths",
         {Params(SANE_FRAME_RED, 8, 2, 2, 2, false), Params(SANE_FRAME_GREEN, 8, 3, 2, 3)}},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        TDibAssembler a;
        // Frames are begun and ended with no data, so the throw must come from the parameters or
        // the order of frames alone; which call throws is not checked.
        EXPECT_THROW(
            {
                for (const SANE_Parameters& p : c.frames) {
                    a.BeginFrame(p);
                    a.EndFrame();
                }
            },
            Exception);
    }
    // A page taken before any frame was begun must be refused with EInvalidGraphic.
    TDibAssembler empty;
    EXPECT_THROW(empty.TakePage(), EInvalidGraphic);
}

TEST(PackedDib, DamagedBlocksAreRefused) {
    // A valid 4-by-4, 24-bit block must convert before the damaged copies of it are tried.
    TPackedDib dib = MakePackedDib(4, 4, 24);
    const std::vector<uint8_t> whole = dib.Bytes;
    EXPECT_NO_THROW(PackedDibToBitmap(whole));
    // Dropping the last 20 bytes leaves the header intact but too few bytes for the rows.
    std::vector<uint8_t> truncated(whole.begin(), whole.end() - 20);
    EXPECT_THROW(PackedDibToBitmap(truncated), EInvalidGraphic);
    std::vector<uint8_t> tiny(whole.begin(), whole.begin() + 10);
    EXPECT_THROW(PackedDibToBitmap(tiny), EInvalidGraphic);
    std::vector<uint8_t> hugeTable = whole;
    hugeTable[32] = 0xFF; // colours used: far more than the block holds
    hugeTable[35] = 0x7F;
    EXPECT_THROW(PackedDibToBitmap(hugeTable), EInvalidGraphic);
    std::vector<uint8_t> hugeWidth = whole;
    hugeWidth[7] = 0x7F;
    // Only the base Exception is required here, so any refusing exception type passes.
    EXPECT_THROW(PackedDibToBitmap(hugeWidth), Exception);
}

} // namespace
} // namespace zapic
