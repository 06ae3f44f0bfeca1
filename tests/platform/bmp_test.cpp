/*
 * Exercises the BMP reader and writer and TPicture's format detection. The Bmp struct holds the
 * header fields the tests vary, and Build lays them out as a little-endian file image. Load passes
 * such bytes through a TMemoryStream to TBitmap::LoadFromStream, and Colors flattens the result
 * top row first for comparison. Cases cover header sizes, bit depths, bit-field masks and RLE, and
 * damaged files that must throw without changing the target. They also cover the memory cap, a
 * bit-exact write/read round trip and loading by content rather than by file name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/bitmap.h"
#include "platform/bmp_codec.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

constexpr TColor K = RGB(0, 0, 0), W = RGB(255, 255, 255), R = RGB(255, 0, 0), G = RGB(0, 255, 0),
                 B = RGB(0, 0, 255);

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, and only the low 16 bits of v are written, so Put32 is two Put16
// calls with the low half first.
void Put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The parts of a BMP file the reader looks at; Build() lays them out as a writer would.
struct Bmp {
    uint32_t headerSize = 40;
    // A negative height stores rows top-down, as the top-down read case uses.
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    // As in the BMP format: 0 is plain pixels, 1 RLE8, 2 RLE4 and 3 bit fields.
    uint32_t compression = 0;
    std::vector<TColor> table;       // written as RGBTRIPLE (core header) or RGBQUAD
    // 0 leaves the table size for the reader to work out from the bit depth and the pixel offset.
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> masks;     // after a 40-byte header, or inside a larger one
    Bytes pixels;                    // rows in file order, padded
    int64_t offsetAdjust = 0;        // moves bfOffBits away from where the pixels are

    Bytes Build() const {
        Bytes header;
        // A 12-byte core header stores width and height in 16 bits each and has no compression,
        // colour-count or mask fields.
        if (headerSize == 12) {
            Put32(header, 12);
            Put16(header, uint32_t(width));
            Put16(header, uint32_t(height));
            Put16(header, 1);
            Put16(header, bits);
        } else {
            Put32(header, headerSize);
            Put32(header, uint32_t(width));
            Put32(header, uint32_t(height));
            Put16(header, 1);
            Put16(header, bits);
            Put32(header, compression);
            // The image size field is filled only for the two RLE compressions, otherwise it is
            // left 0.
            Put32(header, compression == 1 || compression == 2 ? uint32_t(pixels.size()) : 0);
            Put32(header, 2835);
            Put32(header, 2835);
            Put32(header, colorsUsed);
            Put32(header, 0);
            // Headers of 52 bytes or more carry four mask slots inside themselves, with missing
            // masks written as 0, and are then zero-padded to headerSize. A 108-byte header is 40
            // + 16 bytes plus 52 zeros. Smaller headers get their masks appended after the 40
            // bytes, outside headerSize.
            if (headerSize >= 52) {
                for (size_t i = 0; i < 4; ++i) Put32(header, i < masks.size() ? masks[i] : 0);
                header.resize(headerSize, 0);
            } else {
                for (uint32_t m : masks) Put32(header, m);
            }
        }
        for (TColor c : table) {
            header.push_back(GetBValue(c));
            header.push_back(GetGValue(c));
            header.push_back(GetRValue(c));
            // Core-header tables use three-byte entries; all others use four, with a zero last
            // byte.
            if (headerSize != 12) header.push_back(0);
        }
        Bytes file = {'B', 'M'};
        // The 14-byte file header: signature, total file size, a zero reserved field, then
        // bfOffBits.
        Put32(file, uint32_t(14 + header.size() + pixels.size()));
        Put32(file, 0);
        // Computed in int64_t so that a negative offsetAdjust can point back into the header.
        Put32(file, uint32_t(int64_t(14 + header.size()) + offsetAdjust));
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }
};

TBitmap Load(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    return bitmap;
}

// Row by row from y = 0, which matches the top-row-first order of the expected lists.
std::vector<TColor> Colors(const TBitmap& bitmap) {
    std::vector<TColor> out;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bitmap.PixelColor(x, y));
    return out;
}

struct ReadCase {
    const char* name;
    Bmp bmp;
    TPixelFormat format;
    std::vector<TColor> expected; // top row first
};

} // namespace

// Each case loads a built file and checks format, size and colours. In the first case rows are
// stored bottom-up and padded to 4 bytes. 0xA0 is bits 1 0 1, red-black-red, for the bottom row,
// and 0x40 gives black-red-black for the top row. Read top row first that is K R K R K R.
TEST(BmpRead, EveryVariantGivesItsPixels) {
    // The 4-4-4 case has green 0x8 of 0xF; scaled to 8 bits that is 8 * 255 / 15 = 136.
    const TColor grey4 = RGB(0, 136, 0);
    // In the 8-bit case the table holds two entries because the pixel offset follows them. Its
    // bottom row 0, 5 is red, then black for the missing entry, and the top row 1, 0 is green,
    // red. In the 4-bit case 0x21 gives indices 2, 1, 0, read as blue, green, red from a
    // three-entry table. In RLE4 the run 5, 0x12 alternates indices 1 and 2 across the bottom row.
    // The top row skips one pixel and writes absolute nibbles 3, 1, 2, leaving pixels 0 and 4 at
    // index 0.
    const ReadCase cases[] = {
        {"core header, 1 bit, RGB triples", {12, 3, 2, 1, 0, {K, R}, 0, {}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
         TPixelFormat::pf1bit, {K, R, K, R, K, R}},
        {"1 bit, a row across two bytes", {40, 9, 1, 1, 0, {K, W}, 0, {}, {0xAA, 0x80, 0, 0}},
         TPixelFormat::pf1bit, {W, K, W, K, W, K, W, K, W}},
        {"4 bits, table of 3 announced by colours used", {40, 3, 1, 4, 0, {R, G, B}, 3, {}, {0x21, 0x00, 0, 0}},
         TPixelFormat::pf4bit, {B, G, R}},
        {"8 bits, table cut short by the pixel offset; index beyond it is black",
         {40, 2, 2, 8, 0, {R, G}, 0, {}, {0, 5, 0, 0, 1, 0, 0, 0}}, TPixelFormat::pf8bit, {G, R, R, K}},
        {"16 bits 5-5-5 without masks", {40, 2, 1, 16, 0, {}, 0, {}, {0x00, 0x7C, 0x1F, 0x00}},
         TPixelFormat::pf15bit, {R, B}},
        {"16 bits 5-6-5 masks after the info header",
         {40, 2, 1, 16, 3, {}, 0, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07}}, TPixelFormat::pf16bit,
         {R, G}},
        {"16 bits 4-4-4 masks become 24 bits",
         {40, 2, 1, 16, 3, {}, 0, {0x0F00, 0x00F0, 0x000F}, {0x00, 0x0F, 0x80, 0x00}}, TPixelFormat::pf24bit,
         {R, grey4}},
        {"24 bits top-down",
         {40, 2, -2, 24, 0, {}, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
         TPixelFormat::pf24bit, {R, G, B, W}},
        {"32 bits without masks", {40, 1, 1, 32, 0, {}, 0, {}, {0x10, 0x20, 0x30, 0x00}}, TPixelFormat::pf32bit,
         {RGB(0x30, 0x20, 0x10)}},
        {"v4 header, 32 bits, masks in RGBA byte order",
         {108, 1, 1, 32, 3, {}, 0, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, {0x10, 0x20, 0x30, 0x40}},
         TPixelFormat::pf32bit, {RGB(0x10, 0x20, 0x30)}},
        {"v5 header, 24 bits", {124, 1, 1, 24, 0, {}, 0, {}, {0x01, 0x02, 0x03, 0x00}}, TPixelFormat::pf24bit,
         {RGB(3, 2, 1)}},
        {"52-byte header with 5-6-5 masks inside",
         {52, 1, 1, 16, 3, {}, 0, {0xF800, 0x07E0, 0x001F}, {0x1F, 0x00, 0, 0}}, TPixelFormat::pf16bit, {B}},
        {"RLE8: run, end of line, absolute run, delta, end of bitmap",
         {40, 4, 3, 8, 1, {K, R, G, B}, 0, {},
          {3, 1, 0, 0,                  // bottom row: three of index 1
           0, 3, 2, 3, 2, 0, 0, 0,      // absolute 2 3 2, padded to a word; end of line
           0, 2, 1, 0, 1, 3, 0, 1}},    // jump one right, one pixel of index 3, end of bitmap
         TPixelFormat::pf8bit, {K, B, K, K, G, B, G, K, R, R, R, K}},
        {"RLE8 ending early leaves the rest at index 0",
         {40, 2, 2, 8, 1, {G, R}, 0, {}, {2, 1, 0, 1}}, TPixelFormat::pf8bit, {G, G, R, R}},
        {"RLE4: nibble run, delta, odd absolute run",
         {40, 5, 2, 4, 2, {K, R, G, B}, 0, {},
          {5, 0x12, 0, 0,               // bottom row: 1 2 1 2 1
           0, 2, 1, 0, 0, 3, 0x31, 0x20, 0, 1}},
         TPixelFormat::pf4bit, {K, B, R, G, K, R, G, R, G, R}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap = Load(c.bmp.Build());
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
        EXPECT_EQ(bitmap.Width(), c.bmp.width);
        // Compared as an absolute value because top-down files store the height negative.
        EXPECT_EQ(bitmap.Height(), std::abs(c.bmp.height));
        EXPECT_EQ(Colors(bitmap), c.expected);
    }
}

// The file sits after three junk bytes and before a trailing '!'. Reading starts at the current
// position and must stop right after the last pixel row, one byte short of the end.
TEST(BmpRead, ReadsFromTheStreamPositionAndStopsAfterThePixels) {
    Bmp bmp{40, 1, 1, 24, 0, {}, 0, {}, {1, 2, 3, 0}};
    Bytes file = bmp.Build();
    Bytes bytes = {'x', 'y', 'z'};
    bytes.insert(bytes.end(), file.begin(), file.end());
    bytes.push_back('!');
    TMemoryStream stream(bytes);
    stream.SetPosition(3);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    EXPECT_EQ(bitmap.PixelColor(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(stream.Position(), int64_t(bytes.size()) - 1);
}

TEST(BmpRead, DamagedFilesRaiseInvalidGraphic) {
    auto with = [](auto change) {
        // Every case starts from a valid 4x4 24-bit file with 48 pixel bytes (four 12-byte rows
        // needing no padding) and changes one thing.
        Bmp bmp{40, 4, 4, 24, 0, {}, 0, {}, Bytes(48, 0x11)};
        change(bmp);
        return bmp.Build();
    };
    Bytes good = with([](Bmp&) {});
    Bytes wrongMagic = good;
    wrongMagic[1] = 'X';
    // RLE8 with a run of two index-1 pixels, an end of line, another run of two, and then nothing.
    // The data ends with neither an end-of-bitmap code nor the remaining rows.
    Bytes rleTruncated = with([](Bmp& b) { b.bits = 8, b.compression = 1, b.table = {K, W}, b.pixels = {2, 1, 0, 0, 2, 1}; });
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"only the file header", Bytes(good.begin(), good.begin() + 14)},
        {"no BM signature", wrongMagic},
        {"unknown header size", with([](Bmp& b) { b.headerSize = 20; })},
        {"zero width", with([](Bmp& b) { b.width = 0; })},
        {"negative width", with([](Bmp& b) { b.width = -4; })},
        {"zero height", with([](Bmp& b) { b.height = 0; })},
        {"width beyond the limits", with([](Bmp& b) { b.width = 100000; })},
        {"pixel memory beyond the limits", with([](Bmp& b) { b.width = 30000, b.height = 30000, b.bits = 32; })},
        {"7 bits per pixel", with([](Bmp& b) { b.bits = 7; })},
        {"JPEG compression", with([](Bmp& b) { b.compression = 4; })},
        {"RLE8 at 4 bits", with([](Bmp& b) { b.bits = 4, b.compression = 1; })},
        {"bit fields at 24 bits", with([](Bmp& b) { b.compression = 3, b.masks = {0xFF0000, 0xFF00, 0xFF}; })},
        {"bit fields without masks", with([](Bmp& b) { b.bits = 16, b.compression = 3, b.masks = {0, 0, 0}; })},
        {"pixel offset inside the header", with([](Bmp& b) { b.offsetAdjust = -10; })},
        {"pixel offset past the end", with([](Bmp& b) { b.offsetAdjust = 1000; })},
        {"pixel rows truncated", with([](Bmp& b) { b.pixels.resize(40); })},
        {"huge picture announced by a tiny file", with([](Bmp& b) { b.width = 10000, b.height = 10000; })},
        {"RLE without end and rows missing", rleTruncated},
        {"RLE jump below the picture",
         with([](Bmp& b) { b.bits = 8, b.compression = 1, b.table = {K, W}, b.pixels = {0, 2, 0, 9, 0, 1}; })},
        {"RLE absolute run past the data",
         with([](Bmp& b) { b.bits = 8, b.compression = 1, b.table = {K, W}, b.pixels = {0, 9, 1, 1}; })},
        {"RLE4 absolute run past the data",
         with([](Bmp& b) { b.bits = 4, b.compression = 2, b.table = {K, W}, b.pixels = {0, 9, 0x11}; })},
    };
    // Every damage here must surface as EInvalidGraphic; the 2x2 target shows whether anything was
    // replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap(2, 2);
        TMemoryStream stream(c.bytes);
        EXPECT_THROW(bitmap.LoadFromStream(stream), EInvalidGraphic);
        EXPECT_EQ(bitmap.Width(), 2) << "a failed load keeps the old picture";
    }
}

// 1000 x 1000 at 8 bits needs 1,000,000 bytes of pixels, far above the 65,536-byte cap passed in,
// so the first read must throw although the data is tiny. The second read passes no cap, and its
// RLE data 0, 1 is an immediate end of bitmap.
TEST(BmpRead, MemoryCapRefusesBeforeAllocating) {
    Bmp bmp{40, 1000, 1000, 8, 1, {K, W}, 0, {}, {0, 1}};
    TMemoryStream stream(bmp.Build());
    EXPECT_THROW(ReadBMP(stream, 1 << 16), EInvalidGraphic);
    // Rewind so the second read sees the same file from its start.
    stream.SetPosition(0);
    EXPECT_EQ(ReadBMP(stream).Width(), 1000) << "an RLE picture ended at once is valid";
}

// Each format is filled with a byte pattern, saved, loaded back and compared byte for byte, colour
// table included.
TEST(BmpWrite, EveryFormatReadsBackBitExactly) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                                TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(BitsPerPixel(format));
        // 13 pixels leave a partly used last byte at 1 and 4 bits, and row padding at several
        // depths.
        TBitmap bitmap(13, 5, format);
        if (format == TPixelFormat::pf8bit) bitmap.SetColorTable({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
        for (int y = 0; y < bitmap.Height(); ++y) {
            uint8_t* row = bitmap.ScanLine(y);
            // Bytes holding pixels are ceil(13 * bits / 8): 2 at 1 bit, 7 at 4 bits, 39 at 24
            // bits. Padding bytes past them are left as the constructor made them.
            int used = int((13 * BitsPerPixel(format) + 7) / 8);
            for (int i = 0; i < used; ++i) row[i] = uint8_t(i * 37 + y * 11 + 1);
            if (format == TPixelFormat::pf8bit)
                for (int i = 0; i < used; ++i) row[i] %= 3;
            // At 1 bit, byte 1 holds pixels 8 to 12 in its top five bits, so the low three bits
            // are cleared.
            if (format == TPixelFormat::pf1bit) row[used - 1] &= 0xF8; // no pixels beyond the width
            // At 4 bits, byte 6 holds pixel 12 in its high nibble only.
            if (format == TPixelFormat::pf4bit) row[used - 1] &= 0xF0;
        }
        TMemoryStream stream;
        bitmap.SaveToStream(stream);
        const Bytes& file = stream.Bytes();
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        // Bytes 2 to 5 are the little-endian file size, which must match the stream length.
        EXPECT_EQ(uint32_t(file[2] | file[3] << 8 | file[4] << 16 | file[5] << 24), file.size());

        stream.SetPosition(0);
        TBitmap back;
        back.LoadFromStream(stream);
        EXPECT_EQ(back.PixelFormat(), format);
        EXPECT_EQ(back.Width(), 13);
        EXPECT_EQ(back.Height(), 5);
        EXPECT_EQ(back.ColorTable(), bitmap.ColorTable());
        // RowBytes * 5 spans all five rows including padding, so the padding bytes must round-trip
        // too.
        EXPECT_EQ(Bytes(back.Bits(), back.Bits() + back.RowBytes() * 5),
                  Bytes(bitmap.Bits(), bitmap.Bits() + bitmap.RowBytes() * 5));
    }
}

TEST(BmpWrite, EmptyBitmapIsRefused) {
    TBitmap empty;
    TMemoryStream stream;
    // Saving a bitmap with no pixels throws before anything is written, so the stream stays empty.
    EXPECT_THROW(empty.SaveToStream(stream), EInvalidGraphicOperation);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(Picture, LoadsBitmapsInAnyCaseByContentAndRefusesOthers) {
    namespace fs = std::filesystem;
    // The process id in the name keeps concurrent test runs apart; the directory is removed at the
    // end.
    fs::path dir = fs::temp_directory_path() / ("zapic-bmp-" + std::to_string(getpid()));
    fs::create_directories(dir);
    TBitmap bitmap(3, 2);
    bitmap.SetPixelColor(2, 1, R);
    // Upper-case extension: the load below must still recognise the file.
    bitmap.SaveToFile((dir / "red.BMP").string());

    TPicture picture;
    picture.LoadFromFile((dir / "red.BMP").string());
    // dynamic_cast yields null unless the loaded graphic is a TBitmap.
    auto* loaded = dynamic_cast<TBitmap*>(picture.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PixelColor(2, 1), R);

    // The content decides: a bitmap under another name is still a bitmap.
    fs::copy_file(dir / "red.BMP", dir / "red.xyz");
    picture.LoadFromFile((dir / "red.xyz").string());
    loaded = dynamic_cast<TBitmap*>(picture.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PixelColor(2, 1), R);

    // Thirteen bytes, the length of the text, under the same unrecognised extension.
    WriteWholeFile((dir / "notes.xyz").string(), "not a picture", 13);
    // Only EUnknownGraphicFormat is caught; any other exception escapes and fails the test.
    try {
        picture.LoadFromFile((dir / "notes.xyz").string());
        ADD_FAILURE() << "text was accepted as a picture";
    } catch (const EUnknownGraphicFormat&) {
    }
    EXPECT_EQ(picture.Graphic(), loaded) << "the picture keeps its graphic after a refusal";
    fs::remove_all(dir);
}
