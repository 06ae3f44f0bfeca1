/*
 * Exercises ApplyOrientation, which rearranges a bitmap in place so that pixels stored under an
 * EXIF orientation value show upright, and the EXIF reading that finds that value. A 3 x 2 picture
 * whose red channel spells letters lets Read turn the whole bitmap into a string, so each expected
 * layout is a plain literal. Further tests check that alpha bytes and 1-bit palettes survive a
 * quarter turn. They also check that ExifOrientation reads IFD0 in either byte order, with or
 * without the "Exif" prefix, and returns 1 for anything cut, mistyped or out of range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/orientation.h"

using namespace zapic;

namespace {

// A 3 x 2 picture whose pixels are the letters A..F (red value = letter), read row by row.
TBitmap Letters(TPixelFormat format) {
    TBitmap b(3, 2, format);
    if (format == TPixelFormat::pf8bit || format == TPixelFormat::pf1bit) {
        std::vector<TRGBQuad> table;
        // Entry i carries the value i, so every letter code has its own entry and an 8-bit picture
        // can store each letter exactly.
        for (int i = 0; i < 256; ++i) table.push_back({0, 0, uint8_t(i), 0});
        if (format == TPixelFormat::pf8bit) b.SetColorTable(table);
    }
    const char* text = "ABCDEF";
    // Pixel i goes to column i % 3, row i / 3; for example i = 4 puts 'E' at (1, 1).
    for (int i = 0; i < 6; ++i) b.SetPixelColor(i % 3, i / 3, RGB(uint8_t(text[i]), 0, 0));
    return b;
}

std::string Read(const TBitmap& b) {
    std::string out;
    for (int y = 0; y < b.Height(); ++y) {
        if (y) out += '/';
        // Rows are read top to bottom with '/' between them, so the stored picture reads
        // "ABC/DEF".
        for (int x = 0; x < b.Width(); ++x) out += char(GetRValue(b.PixelColor(x, y)));
    }
    return out;
}

} // namespace

TEST(Orientation, EachOfTheEightValuesTurnsTheStoredPixelsUpright) {
    // What the stored rows ABC/DEF look like upright for each EXIF value.
    const struct {
        int orientation;
        const char* upright;
    } cases[] = {
        {1, "ABC/DEF"},    {2, "CBA/FED"},    {3, "FED/CBA"},    {4, "DEF/ABC"},
        {5, "AD/BE/CF"},   {6, "DA/EB/FC"},   {7, "FC/EB/DA"},   {8, "CF/BE/AD"},
        {0, "ABC/DEF"},    {9, "ABC/DEF"},
    };
    // Every case runs on 24-bit, 32-bit and 8-bit pictures, and each run must keep the pixel
    // format it started with.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf8bit}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << ", bits " << BitsPerPixel(format));
            TBitmap b = Letters(format);
            ASSERT_EQ(Read(b), "ABC/DEF");
            ApplyOrientation(b, c.orientation);
            // For orientation 6 the 3 x 2 picture becomes 2 x 3: the stored left column D, A
            // becomes the top row, giving "DA/EB/FC". Values 0 and 9 lie outside 1..8 and leave
            // the pixels as stored.
            EXPECT_EQ(Read(b), c.upright);
            EXPECT_EQ(b.PixelFormat(), format);
        }
    }
}

TEST(Orientation, AlphaAndSmallIndexedPicturesSurviveTheTurn) {
    TBitmap b(2, 1, TPixelFormat::pf32bit);
    b.SetAlphaFormat(TAlphaFormat::afDefined);
    // In a 32-bit row each pixel takes 4 bytes, so bytes 3 and 7 are the alpha of pixels 0 and 1.
    b.ScanLine(0)[3] = 10, b.ScanLine(0)[7] = 200;
    ApplyOrientation(b, 6);
    ASSERT_EQ(b.Width(), 1);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_TRUE(b.HasAlpha());
    // Orientation 6 turns the single stored row into a column with pixel 0 on top, so its alpha 10
    // lands in row 0 and 200 in row 1.
    EXPECT_EQ(b.ScanLine(0)[3], 10);
    EXPECT_EQ(b.ScanLine(1)[3], 200);

    // Nine pixels make a 1-bit row longer than one byte, so pixel 8 sits in the second byte of the
    // row.
    TBitmap mono(9, 2, TPixelFormat::pf1bit);
    mono.SetColorTable({{0, 0, 0, 0}, {255, 255, 255, 0}});
    mono.SetPixelColor(8, 0, clWhite);
    // Orientation 8 moves the stored top-right corner (8, 0) to the shown top-left (0, 0), across
    // the byte boundary.
    ApplyOrientation(mono, 8);
    ASSERT_EQ(mono.Width(), 2);
    ASSERT_EQ(mono.Height(), 9);
    EXPECT_EQ(mono.PixelColor(0, 0), clWhite);
    // Shown (1, 0) comes from stored (8, 1) and shown (0, 1) from stored (7, 0); both must stay
    // black.
    EXPECT_EQ(mono.PixelColor(1, 0), clBlack);
    EXPECT_EQ(mono.PixelColor(0, 1), clBlack);
}

TEST(ExifReader, FindsTheOrientationInEitherByteOrderAndRefusesWhatIsCut) {
    // "Exif\0\0", then a TIFF header and IFD0 with one orientation entry.
    auto block = [](bool big, int value, bool prefix, uint16_t type = 3) {
        std::vector<uint8_t> b;
        if (prefix) b = {'E', 'x', 'i', 'f', 0, 0};
        auto put16 = [&](int v) {
            if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
            else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
        };
        auto put32 = [&](uint32_t v) { big ? (put16(int(v >> 16)), put16(int(v & 0xFFFF))) : (put16(int(v & 0xFFFF)), put16(int(v >> 16))); };
        b.insert(b.end(), big ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
        put16(42);
        // The IFD0 offset is 8: it starts right after the 8-byte TIFF header of order mark, 42 and
        // this offset.
        put32(8);
        put16(2);
        put16(0x0100), put16(4), put32(1), put32(640); // image width, a LONG before it
        // In TIFF, type 3 is SHORT; the type parameter lets a caller write a different type for
        // the orientation entry.
        put16(0x0112), put16(type), put32(1);
        // A SHORT fills the first half of the 4-byte value field, and the rest is padded with
        // zero.
        if (type == 3) put16(value), put16(0);
        else put32(uint32_t(value));
        // A next-IFD offset of 0 ends the IFD chain.
        put32(0);
        return b;
    };
    for (bool big : {false, true})
        for (bool prefix : {false, true})
            for (int value = 1; value <= 8; ++value) {
                auto b = block(big, value, prefix);
                EXPECT_EQ(ExifOrientation(b.data(), b.size()), value) << big << prefix;
            }
    auto b = block(true, 6, true);
    // The LONG width entry written before the orientation is read back as 640 as well.
    EXPECT_EQ(TExifReader(b.data(), b.size()).Integer(0x0100, 0), 640u);
    // Cutting 10 bytes removes the 4-byte next-IFD offset and the last 6 bytes of the 12-byte
    // orientation entry, so the value field is gone.
    EXPECT_EQ(ExifOrientation(b.data(), b.size() - 10), 1) << "entry cut off";
    auto wrongType = block(false, 6, false, 7);
    // An orientation entry of type 7 instead of SHORT is ignored, and the fallback 1 is returned.
    EXPECT_EQ(ExifOrientation(wrongType.data(), wrongType.size()), 1);
    auto outOfRange = block(false, 9, false);
    EXPECT_EQ(ExifOrientation(outOfRange.data(), outOfRange.size()), 1);
    // IFD offset pointing past the end, then a header alone.
    auto far = block(false, 6, false);
    // With no prefix, byte 4 is the low byte of the little-endian IFD offset. Setting it to 0xF0
    // makes the offset 248, far past the 38-byte block.
    far[4] = 0xF0;
    EXPECT_EQ(ExifOrientation(far.data(), far.size()), 1);
    // The first 8 bytes are the TIFF header alone, without any IFD.
    EXPECT_EQ(ExifOrientation(far.data(), 8), 1);
    // A null pointer with length 0 also gives the fallback 1.
    EXPECT_EQ(ExifOrientation(nullptr, 0), 1);
}
