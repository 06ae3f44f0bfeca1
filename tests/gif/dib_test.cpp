/*
 * Tests DIB helpers and the writer and reader around TBitmap. AlignedRowBytes pads rows to an
 * alignment in bits, and PaletteToRGBQuads rewrites palette entries into colour-table quads in
 * place. TDIBWriter allocates nothing until the first RowBits call, then holds a header, an 8-bit
 * colour table and a pixel block that is bottom-up for positive heights. The target only receives
 * the pixels when HandOver is called or the writer goes out of scope normally, not when an
 * exception unwinds past it. TDIBReader converts its source bitmap in place and hands out that
 * bitmap's own rows.
 */
#include "gif/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "gif/gif_exception.h"
#include "platform/exceptions.h"

namespace zapic {
namespace {

// Little-endian reads. The top byte is widened to uint32_t before the 24-bit shift so it is not
// shifted as a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Entry i has red i, green i/2 and blue 255 - i%256, with flags 4. The table check below expects a
// reserved byte of 0 regardless of these flags.
TPaletteHandle Ramp(int count) {
    std::vector<TPaletteEntry> entries;
    for (int i = 0; i < count; ++i) entries.push_back({uint8_t(i), uint8_t(i / 2), uint8_t(255 - i % 256), 4});
    return CreatePalette(std::move(entries));
}

// Bytes are width*bits rounded up to a multiple of align bits, then divided by 8. For example 5*24
// = 120 bits gives 128 bits, or 16 bytes; 33*1 gives 64 bits, or 8 bytes; and 3*4 = 12 at 16-bit
// alignment gives 2 bytes.
TEST(DIBUtilities, AlignedRowBytesRoundsToWholeUnits) {
    struct Case { int64_t width; int bits, align; int64_t bytes; };
    for (Case c : {Case{1, 8, 32, 4}, Case{5, 24, 32, 16}, Case{4, 8, 32, 4}, Case{33, 1, 32, 8},
                   Case{3, 4, 16, 2}, Case{0, 24, 32, 0}, Case{32768, 24, 32, 98304}})
        EXPECT_EQ(AlignedRowBytes(c.width, c.bits, c.align), c.bytes) << c.width << " x " << c.bits;
}

TEST(DIBUtilities, PaletteToRGBQuadsRewritesInPlace) {
    uint8_t entries[] = {1, 2, 3, 4, 10, 20, 30, 40, 7, 7, 7, 7};
    // The first two quads swap bytes 0 and 2 and have byte 3 cleared, while the third entry is
    // left alone.
    PaletteToRGBQuads(entries, 2);
    const uint8_t expected[] = {3, 2, 1, 0, 30, 20, 10, 0, 7, 7, 7, 7};
    EXPECT_EQ(0, std::memcmp(entries, expected, sizeof entries));
}

struct HeaderCase {
    const char* name;
    TPixelFormat format;
    // Header size is 40 bytes, plus 256 four-byte quads (1024) for 8-bit, giving 1064.
    int paletteEntries;  // -1: no palette
    int headerSize, bits, colorsUsed, colorsImportant;
};

// For 8-bit, colours used is always 256, while colours important is the palette size capped at 256
// and is 0 for a missing or empty palette. At 24-bit there is no colour table, even when a palette
// is given.
TEST(DIBWriter, HeaderBlockAndColourTable) {
    const HeaderCase cases[] = {
        {"cube palette", TPixelFormat::pf8bit, 216, 1064, 8, 256, 216},
        {"no palette", TPixelFormat::pf8bit, -1, 1064, 8, 256, 0},
        {"empty palette", TPixelFormat::pf8bit, 0, 1064, 8, 256, 0},
        {"over-long palette keeps 256", TPixelFormat::pf8bit, 300, 1064, 8, 256, 256},
        {"true colour", TPixelFormat::pf24bit, 16, 40, 24, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap target;
        TPaletteHandle palette = c.paletteEntries >= 0 ? Ramp(c.paletteEntries) : nullptr;
        TDIBWriter writer(target, c.format, 7, 3, palette.get());
        EXPECT_FALSE(writer.Allocated());
        // The first row request is what allocates the header and pixels.
        writer.RowBits(0);
        ASSERT_EQ(writer.HeaderBlockSize(), c.headerSize);
        const uint8_t* h = writer.HeaderBlock();
        // Offsets 0, 4, 8, 12, 14, 16 and 20 hold the header size, width, height, planes, bits,
        // compression and image size. Offsets 32 and 36 hold colours used and colours important.
        EXPECT_EQ(Get32(h), 40u);
        EXPECT_EQ(int32_t(Get32(h + 4)), 7);
        EXPECT_EQ(int32_t(Get32(h + 8)), 3);
        EXPECT_EQ(Get16(h + 12), 1);
        EXPECT_EQ(Get16(h + 14), c.bits);
        EXPECT_EQ(Get32(h + 16), 0u);  // uncompressed
        EXPECT_EQ(Get32(h + 20), 0u);
        EXPECT_EQ(int(Get32(h + 32)), c.colorsUsed);
        EXPECT_EQ(int(Get32(h + 36)), c.colorsImportant);
        if (c.format != TPixelFormat::pf8bit) continue;
        // The 256 quads follow the 40-byte header in blue, green, red, 0 order, and entries past
        // the palette are zero.
        for (int i = 0; i < 256; ++i) {
            const uint8_t* q = h + 40 + 4 * i;
            if (i < c.colorsImportant) {
                const TPaletteEntry& e = palette->Entry(i);
                EXPECT_EQ(q[0], e.peBlue);
                EXPECT_EQ(q[1], e.peGreen);
                EXPECT_EQ(q[2], e.peRed);
                EXPECT_EQ(q[3], 0) << "entry " << i;
            } else {
                EXPECT_EQ(Get32(q), 0u) << "entry " << i;
            }
        }
    }
}

TEST(DIBWriter, RowsAreBottomUpWithAlignedStride) {
    TBitmap target;
    {
        // Width 1 at 8 bits pads to a 4-byte stride. With 4 rows the block is 16 bytes, starting
        // with the last row right after the header, so row 0 sits at offset 12.
        TDIBWriter writer(target, TPixelFormat::pf8bit, 1, 4, nullptr);
        uint8_t* top = writer.RowBits(0);
        EXPECT_EQ(writer.RowStride(), 4);
        EXPECT_EQ(writer.PixelBlockSize(), 16);
        EXPECT_EQ(writer.RowBits(3), writer.HeaderBlock() + writer.HeaderBlockSize());
        EXPECT_EQ(top, writer.RowBits(3) + 3 * 4);
        EXPECT_EQ(writer.RowBits(1), top - 4);
    }
    {
        // A negative height stores rows top-down. The 24-bit header has no table, so row 0 sits at
        // 40, and rows are 5*3 = 15 bytes padded to 16.
        TDIBWriter writer(target, TPixelFormat::pf24bit, 5, -3, nullptr);
        EXPECT_EQ(writer.RowStride(), 16);
        uint8_t* top = writer.RowBits(0);
        EXPECT_EQ(top, writer.HeaderBlock() + 40) << "a negative height is top-down";
        EXPECT_EQ(writer.RowBits(2), writer.RowBits(0) + 32);
    }
}

TEST(DIBWriter, ConstructionErrors) {
    struct Case { TPixelFormat format; int width, height; const char* message; };
    // Only 8-bit and 24-bit formats are accepted. Zero or negative widths and zero heights are
    // rejected, while negative heights are valid (see above).
    const Case cases[] = {
        {TPixelFormat::pf4bit, 4, 4, "Unsupported PixelFormat"},
        {TPixelFormat::pf32bit, 4, 4, "Unsupported PixelFormat"},
        {TPixelFormat::pf1bit, 0, 0, "Unsupported PixelFormat"},  // format is tested first
        {TPixelFormat::pf8bit, 0, 4, "Invalid image dimensions"},
        {TPixelFormat::pf24bit, 4, 0, "Invalid image dimensions"},
        {TPixelFormat::pf8bit, -4, 4, "Invalid image dimensions"},
    };
    for (const Case& c : cases) {
        TBitmap target;
        try {
            TDIBWriter writer(target, c.format, c.width, c.height, nullptr);
            ADD_FAILURE() << "no error for " << c.message << " " << c.width << " x " << c.height;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(DIBWriter, RowOutsideThePictureIsRefusedAndTheDIBKept) {
    TBitmap target;
    TDIBWriter writer(target, TPixelFormat::pf8bit, 3, 2, nullptr);
    uint8_t* row0 = writer.RowBits(0);
    // Row 2 is one past a height of 2. Each bad row throws without freeing the buffer or moving
    // row 0.
    for (int bad : {2, -1, 1 << 30}) {
        try {
            writer.RowBits(bad);
            ADD_FAILURE() << "row " << bad;
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Scan line index out of range");
        }
    }
    EXPECT_TRUE(writer.Allocated());
    EXPECT_EQ(writer.RowBits(0), row0);
}

TEST(DIBWriter, PictureBeyondTheLimitsIsOutOfMemoryAtFirstRow) {
    TBitmap target;
    // Construction succeeds. The 98304 * 32768 bytes (3 GiB) are requested only at the first row,
    // which throws and leaves nothing allocated.
    TDIBWriter writer(target, TPixelFormat::pf24bit, 32768, 32768, nullptr);
    try {
        writer.RowBits(0);
        ADD_FAILURE() << "allocated a 3 GiB DIB";
    } catch (const EOutOfMemory& e) {
        EXPECT_STREQ(e.what(), "Failed to allocate memory for GIF DIB");
    }
    EXPECT_FALSE(writer.Allocated());
}

TEST(DIBWriter, WithoutRowRequestsTheTargetIsLeftAsItWas) {
    TBitmap target(2, 2, TPixelFormat::pf24bit);
    target.ScanLine(1)[0] = 77;
    { TDIBWriter writer(target, TPixelFormat::pf8bit, 5, 5, nullptr); }
    EXPECT_EQ(target.Width(), 2);
    EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(target.ScanLine(1)[0], 77);
}

TEST(DIBWriter, HandsOverAn8BitPictureWithRowZeroAtTheTop) {
    TPaletteHandle palette = CreatePalette({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}});
    TBitmap target;
    {
        TDIBWriter writer(target, TPixelFormat::pf8bit, 3, 2, palette.get());
        const uint8_t top[] = {0, 1, 2}, bottom[] = {2, 2, 1};
        std::memcpy(writer.RowBits(0), top, 3);
        std::memcpy(writer.RowBits(1), bottom, 3);
        // Row writes go to the writer's own buffer until hand-over.
        EXPECT_EQ(target.Width(), 0) << "pixels arrive only at the hand-over";
    }
    ASSERT_EQ(target.Width(), 3);
    ASSERT_EQ(target.Height(), 2);
    EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf8bit);
    // Row 0 as written becomes the bitmap's top scan line. Index 2 in the palette maps to blue and
    // index 1 to green.
    EXPECT_EQ(target.ScanLine(0)[1], 1);
    EXPECT_EQ(target.ScanLine(1)[0], 2);
    EXPECT_EQ(target.PixelColor(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(target.PixelColor(2, 0), RGB(0, 0, 255));
    EXPECT_EQ(target.PixelColor(2, 1), RGB(0, 255, 0));
}

TEST(DIBWriter, HandsOverA24BitPicture) {
    TBitmap target;
    TDIBWriter writer(target, TPixelFormat::pf24bit, 2, 3, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = writer.RowBits(y) + 3 * x;
            // Bytes go in blue, green, red order, so pixel (1,2) gets 10, 40, 200, which reads
            // back as RGB(200, 40, 10).
            p[0] = uint8_t(10 * x), p[1] = uint8_t(20 * y), p[2] = 200;
        }
    writer.HandOver();
    // Handing over releases the writer's buffer.
    EXPECT_FALSE(writer.Allocated());
    ASSERT_EQ(target.Height(), 3);
    EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(target.PixelColor(1, 2), RGB(200, 40, 10));
    EXPECT_EQ(target.PixelColor(0, 0), RGB(200, 0, 0));
}

TEST(DIBWriter, AnErrorUnwindingPastTheWriterDeliversNothing) {
    TBitmap target(1, 1, TPixelFormat::pf24bit);
    try {
        TDIBWriter writer(target, TPixelFormat::pf8bit, 4, 4, nullptr);
        writer.RowBits(0);
        // Thrown after allocation, so the writer is destroyed during unwinding, and the target
        // must keep its 1x1 picture.
        throw std::runtime_error("rendering failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(target.Width(), 1);
}

TEST(DIBReader, ConvertsTheBitmapAndHandsOutItsRows) {
    TBitmap source(3, 2, TPixelFormat::pf8bit);
    source.SetColorTable({{0, 0, 0, 0}, {10, 20, 30, 0}});
    source.ScanLine(1)[2] = 1;
    // Converting to 24-bit changes the source bitmap's own format.
    TDIBReader reader(source, TPixelFormat::pf24bit);
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(reader.RowBits(1), source.ScanLine(1));
    // Column 2 starts at byte 2*3 = 6. Index 1 expands to the table bytes 10, 20, 30 in the order
    // they were stored, and row 2 is past the height of 2.
    const uint8_t* p = reader.RowBits(1) + 6;
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
    EXPECT_THROW(reader.RowBits(2), EInvalidGraphicOperation);
}

} // namespace
} // namespace zapic
