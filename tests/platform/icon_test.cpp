/*
 * Tests icon loading, entry choice, masks, drawing, error handling and saving by building icon
 * files byte by byte in memory. EntryBytes lays out one bitmap entry, PNGEntry makes one PNG entry
 * through libpng's simplified API, and IconFile wraps a list of entries in a header and a
 * directory whose offsets follow the entries in order. Load feeds the bytes to a TIcon through a
 * memory stream, and Hole reads one bit of the mask that was loaded. Each test checks size, depth,
 * pixel colours, mask bits or the error raised.
 */
#include <gtest/gtest.h>

#include <functional>

#include <png.h>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

// Writes the low 16 bits of x, least significant byte first; higher bits are dropped, so 0x12345
// gives 45 23.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Little-endian 32-bit value written as two little-endian halves, so 40 gives 28 00 00 00.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// One entry of an icon file built in the test: colour rows from `pixel` (BGRA for 24/32 bits,
// an index for the indexed depths, with a grey ramp as colour table) and a mask from `hole`.
struct EntrySpec {
    // Pixels are written only for bits of 1, 4, 8, 24 or 32; any other depth leaves every colour
    // row zero.
    int width, height, bits;
    std::function<uint32_t(int x, int y)> pixel;
    std::function<bool(int x, int y)> hole;
};

std::vector<uint8_t> EntryBytes(const EntrySpec& s) {
    std::vector<uint8_t> v;
    // 40-byte header; the height field is doubled because an icon entry's height counts both the
    // colour rows and the mask rows after them.
    Put32(v, 40);
    Put32(v, uint32_t(s.width));
    Put32(v, uint32_t(s.height * 2));
    Put16(v, 1);
    Put16(v, uint32_t(s.bits));
    // Compression, image size, both resolutions and both colour counts, all zero.
    for (int i = 0; i < 6; ++i) Put32(v, 0);
    if (s.bits <= 8)
        for (int i = 0; i < (1 << s.bits); ++i) {
            // Grey ramp over 0..255: at 4 bits index 15 gives 15*255/15 = 255, and at 8 bits 0x80
            // gives 128, the greys the first test expects.
            uint8_t g = uint8_t(i * 255 / ((1 << s.bits) - 1));
            v.insert(v.end(), {g, g, g, 0});
        }
    int rowBytes = int(DIBRowBytes(s.width, s.bits));
    for (int y = s.height - 1; y >= 0; --y) { // bottom-up
        std::vector<uint8_t> row(size_t(rowBytes), 0);
        for (int x = 0; x < s.width; ++x) {
            uint32_t p = s.pixel(x, y);
            switch (s.bits) {
            // Packed depths put the leftmost pixel in the high bits: at 1 bit, x = 1 sets 0x40 of
            // byte 0; at 4 bits, an even x takes the high nibble.
            case 1: row[size_t(x / 8)] |= uint8_t((p & 1) << (7 - x % 8)); break;
            case 4: row[size_t(x / 2)] |= uint8_t((p & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[size_t(x)] = uint8_t(p); break;
            // p is stored low byte first, so 0x102030 is written as 30 20 10, blue first.
            case 24: for (int i = 0; i < 3; ++i) row[size_t(3 * x + i)] = uint8_t(p >> (8 * i)); break;
            case 32: for (int i = 0; i < 4; ++i) row[size_t(4 * x + i)] = uint8_t(p >> (8 * i)); break;
            }
        }
        v.insert(v.end(), row.begin(), row.end());
    }
    // The AND mask follows the colour rows, one bit per pixel, bottom-up and padded like a 1-bit
    // row; a set bit is a hole.
    int maskBytes = int(DIBRowBytes(s.width, 1));
    for (int y = s.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(maskBytes), 0);
        for (int x = 0; x < s.width; ++x)
            if (s.hole(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& entries, uint16_t type = 1) {
    std::vector<uint8_t> v;
    Put16(v, 0);
    Put16(v, type);
    Put16(v, uint32_t(entries.size()));
    // Entry data starts after the 6-byte header and one 16-byte directory record per entry, so
    // with one entry it starts at 22.
    uint32_t offset = 6 + 16 * uint32_t(entries.size());
    for (const auto& e : entries) {
        v.insert(v.end(), {0, 0, 0, 0, 1, 0, 0, 0}); // size bytes unused by the reader
        Put32(v, uint32_t(e.size()));
        Put32(v, offset);
        offset += uint32_t(e.size());
    }
    for (const auto& e : entries) v.insert(v.end(), e.begin(), e.end());
    return v;
}

// A real PNG of the given size: green, with alpha 0 in the right half.
std::vector<uint8_t> PNGEntry(int width, int height) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgba.insert(rgba.end(), {0, 200, 0, uint8_t(x < width / 2 ? 255 : 0)});
    // Zero-initialised so that the opaque pointer is null, as libpng's simplified API requires.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(width);
    png.height = uint32_t(height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A null buffer only asks for the needed size; the second call writes and may report a smaller
    // final size, hence the resize.
    png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// Mask rows hold one bit per pixel with the leftmost in bit 7, so (16, 31) is bit 0x80 of byte 2
// in row 31.
bool Hole(const TIcon& icon, int x, int y) { return icon.MaskBitmap().ScanLine(y)[x / 8] & (0x80 >> (x % 8)); }

auto Diagonal = [](int x, int y) { return x == y; };
auto NoHole = [](int, int) { return false; };

void Load(TIcon& icon, std::vector<uint8_t> bytes) {
    TMemoryStream in(std::move(bytes));
    icon.LoadFromStream(in);
}

} // namespace

TEST(Icon, EveryDepthReadsWithItsMask) {
    struct Case {
        int bits;
        uint32_t value;  // written at (1, 0)
        TColor expected; // colour read there
    } cases[] = {
        {1, 1, RGB(255, 255, 255)},
        {4, 15, RGB(255, 255, 255)},
        {8, 0x80, RGB(0x80, 0x80, 0x80)},
        {24, 0x102030, RGB(0x10, 0x20, 0x30)},
        {32, 0x00102030, RGB(0x10, 0x20, 0x30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Only (1, 0) gets the case's value and everything else gets 0, so (2, 0) reads black, and
        // the diagonal mask makes (3, 3) a hole but not (1, 0).
        EntrySpec entry{16, 16, c.bits, [&](int x, int y) { return x == 1 && y == 0 ? c.value : 0u; }, Diagonal};
        TIcon icon;
        Load(icon, IconFile({EntryBytes(entry)}));
        EXPECT_EQ(icon.Width(), 16);
        EXPECT_EQ(icon.Height(), 16);
        EXPECT_EQ(icon.BitCount(), c.bits);
        EXPECT_EQ(icon.Image().PixelColor(1, 0), c.expected);
        EXPECT_EQ(icon.Image().PixelColor(2, 0), clBlack);
        EXPECT_TRUE(Hole(icon, 3, 3));
        EXPECT_FALSE(Hole(icon, 1, 0));
        EXPECT_TRUE(icon.Transparent());
    }
}

TEST(Icon, PicksTheEntryNearest32AtTheDeepestColour) {
    auto fill = [](uint32_t v) { return [v](int, int) { return v; }; };
    TIcon icon;
    // Sizes 16, 32, 32, 48 and 64 at depths 32, 4, 24, 32 and PNG; the 32-pixel 24-bit entry must
    // win, and its fill 0x00FF00 reads as pure green.
    Load(icon, IconFile({EntryBytes({16, 16, 32, fill(0xFF0000FF), NoHole}),
                         EntryBytes({32, 32, 4, fill(3), NoHole}),
                         EntryBytes({32, 32, 24, fill(0x00FF00), NoHole}),
                         EntryBytes({48, 48, 32, fill(0xFFFF0000), NoHole}),
                         PNGEntry(64, 64)}));
    EXPECT_EQ(icon.EntryCount(), 5);
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.BitCount(), 24);
    EXPECT_EQ(icon.Image().PixelColor(5, 5), RGB(0, 255, 0));
}

TEST(Icon, PNGEntriesAreReadWithTheirAlphaAsMask) {
    TIcon icon;
    // The 32-pixel PNG is chosen over the 16-pixel entry; its opaque left half (x < 16) has no
    // holes and its clear right half is all holes.
    Load(icon, IconFile({EntryBytes({16, 16, 8, [](int, int) { return 1u; }, NoHole}), PNGEntry(32, 32)}));
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.BitCount(), 32);
    EXPECT_EQ(icon.Image().PixelColor(3, 30), RGB(0, 200, 0));
    EXPECT_FALSE(Hole(icon, 15, 0));
    EXPECT_TRUE(Hole(icon, 16, 31));

    // A damaged PNG gives way to the next best entry, and alone it is an error.
    std::vector<uint8_t> broken = PNGEntry(32, 32);
    // Leaves the first 40 bytes, holding the signature and header chunk, and the final 12-byte end
    // chunk intact, so only the image data is damaged.
    for (size_t i = 40; i < broken.size() - 12; ++i) broken[i] ^= 0x5A;
    // The same icon is loaded again, and the second load replaces the PNG picture.
    Load(icon, IconFile({EntryBytes({16, 16, 8, [](int, int) { return 1u; }, NoHole}), broken}));
    EXPECT_EQ(icon.Width(), 16);
    TIcon alone;
    EXPECT_THROW(Load(alone, IconFile({broken})), EInvalidGraphic);
}

TEST(Icon, AlphaOf32BitEntriesMakesTheMask) {
    // Opaque left half, clear right half; the AND mask says nothing.
    EntrySpec entry{8, 4, 32, [](int x, int) { return x < 4 ? 0xFF0000FFu : 0x000000FFu; }, NoHole};
    TIcon icon;
    Load(icon, IconFile({EntryBytes(entry)}));
    // 0xFF0000FF is stored as FF 00 00 FF with alpha 255 in the fourth byte, while 0x000000FF has
    // alpha 0, so the right half turns into holes although no mask bit is set.
    EXPECT_FALSE(Hole(icon, 3, 2));
    EXPECT_TRUE(Hole(icon, 4, 2));
}

TEST(Icon, DrawsThroughItsMask) {
    EntrySpec entry{4, 4, 24, [](int, int) { return 0xFF0000u; }, Diagonal}; // red (bytes B, G, R)
    TIcon icon;
    Load(icon, IconFile({EntryBytes(entry)}));
    TBitmap target(4, 4, TPixelFormat::pf24bit);
    target.Canvas().BrushColor = RGB(0, 0, 255);
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    target.Canvas().Draw(0, 0, icon);
    EXPECT_EQ(target.PixelColor(2, 2), RGB(0, 0, 255)); // hole: background shows
    EXPECT_EQ(target.PixelColor(1, 2), RGB(255, 0, 0));
}

TEST(Icon, DamagedOrUnreadableFilesRaiseInvalidGraphic) {
    std::vector<uint8_t> good = IconFile({EntryBytes({16, 16, 8, [](int, int) { return 1u; }, NoHole})});
    // A 16 x 16 8-bit entry needs 22 + 40 + 1024 bytes before its pixels, so cutting at 200 ends
    // inside the colour table.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 200);
    std::vector<uint8_t> farOffset = good;
    // Bytes 12 to 15 of the first directory record hold the entry offset; these set it to
    // 0x7FFFFFFF.
    farOffset[6 + 12] = 0xFF, farOffset[6 + 13] = 0xFF, farOffset[6 + 14] = 0xFF, farOffset[6 + 15] = 0x7F;
    std::vector<uint8_t> hugeWidth = good;
    // Entry data starts at 22 and the width field at byte 4 of its header, so this is the width's
    // top byte.
    hugeWidth[22 + 4 + 3] = 0x40; // 2^30 pixels wide
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"too short", {0, 0, 1, 0}, "too short"},
        {"not an icon", {'B', 'M', 1, 0, 1, 0, 0, 0}, "not an icon"},
        {"no entries", {0, 0, 1, 0, 0, 0}, "no images"},
        {"directory cut", {0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0}, "truncated"},
        {"pixels cut", cut, "truncated"},
        {"entry beyond the file", farOffset, "no readable image"},
        {"absurd width", hugeWidth, "no readable image"},
        {"PNG signature only", IconFile({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}}), "no readable image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIcon icon;
        try {
            Load(icon, c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            // Only part of the message is matched, so wording around it may vary.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Whatever stage fails, the icon must be left with nothing loaded.
        EXPECT_TRUE(icon.Empty());
    }
}

TEST(Icon, SavesTheFileAsReadAndAssignCopies) {
    std::vector<uint8_t> bytes = IconFile({EntryBytes({16, 16, 4, [](int x, int) { return uint32_t(x & 15); }, Diagonal})});
    TIcon icon;
    Load(icon, bytes);
    TMemoryStream out;
    icon.SaveToStream(out);
    // Saving gives back the loaded bytes unchanged, directory included.
    EXPECT_EQ(out.Bytes(), bytes);
    TIcon copy;
    copy.Assign(icon);
    EXPECT_EQ(copy.Width(), 16);
    EXPECT_EQ(copy.Image().PixelColor(15, 3), icon.Image().PixelColor(15, 3));
    TIcon empty;
    EXPECT_THROW(empty.SaveToStream(out), EInvalidGraphic);
}
