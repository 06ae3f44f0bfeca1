#pragma once
// A picture of four coloured quadrants, wider than high, for checking rotations and mirrors
// on pixels: where each quadrant's centre lands tells the transform apart from all others.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace zapic::test {

constexpr int QuadWidth = 64, QuadHeight = 32;

struct Rgba {
    uint8_t r, g, b, a;
};

// Top-left red, top-right green, bottom-left blue, bottom-right yellow; with alpha, the
// quadrants are opaque, 2/3, 1/3 and fully transparent in that order.
inline Rgba QuadrantColor(int quadrant, bool alpha) {
    static const Rgba colors[4] = {{230, 20, 20, 255}, {20, 200, 40, 170}, {30, 40, 220, 85}, {240, 230, 30, 0}};
    Rgba c = colors[quadrant];
    if (!alpha) c.a = 255;
    return c;
}

inline int QuadrantAt(int x, int y) { return (y >= QuadHeight / 2 ? 2 : 0) + (x >= QuadWidth / 2 ? 1 : 0); }

// The centre of each quadrant in the stored picture.
inline void QuadrantCentre(int quadrant, int& x, int& y) {
    x = quadrant & 1 ? QuadWidth * 3 / 4 : QuadWidth / 4;
    y = quadrant & 2 ? QuadHeight * 3 / 4 : QuadHeight / 4;
}

// Where a point goes under the plain steps, on a picture of w x h (updated as it turns).
struct Point {
    int x, y, w, h;
};
inline Point TurnClockwise(Point p) { return {p.h - 1 - p.y, p.x, p.h, p.w}; }
inline Point TurnAnticlockwise(Point p) { return {p.y, p.w - 1 - p.x, p.h, p.w}; }
inline Point FlipLeftRight(Point p) { return {p.w - 1 - p.x, p.y, p.w, p.h}; }
inline Point FlipTopBottom(Point p) { return {p.x, p.h - 1 - p.y, p.w, p.h}; }

// The eight EXIF orientations as the steps that show the stored picture upright.
inline Point ShowUpright(Point p, int orientation) {
    switch (orientation) {
    case 2: return FlipLeftRight(p);
    case 3: return TurnClockwise(TurnClockwise(p));
    case 4: return FlipTopBottom(p);
    case 5: return FlipLeftRight(TurnClockwise(p));
    case 6: return TurnClockwise(p);
    case 7: return FlipTopBottom(TurnClockwise(p));
    case 8: return TurnAnticlockwise(p);
    default: return p;
    }
}

inline Rgba PixelOf(const TBitmap& b, int x, int y) {
    const uint8_t* row = b.ScanLine(y);
    if (b.PixelFormat() == TPixelFormat::pf32bit) return {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
    return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
}

inline ::testing::AssertionResult Near(Rgba got, Rgba want, int tolerance) {
    auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    // A fully transparent pixel has no colour to compare.
    bool colourMatters = want.a != 0;
    if ((colourMatters && (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b))) || off(got.a, want.a))
        return ::testing::AssertionFailure()
               << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a) << " want "
               << int(want.r) << "," << int(want.g) << "," << int(want.b) << "," << int(want.a);
    return ::testing::AssertionSuccess();
}

// Checks that `shown` is the quadrant picture moved by `move` (stored point -> shown point).
template <typename Move>
void ExpectQuadrants(const TBitmap& shown, bool alpha, int tolerance, Move move) {
    Point size = move(Point{0, 0, QuadWidth, QuadHeight});
    ASSERT_EQ(shown.Width(), size.w);
    ASSERT_EQ(shown.Height(), size.h);
    for (int q = 0; q < 4; ++q) {
        int x, y;
        QuadrantCentre(q, x, y);
        Point p = move(Point{x, y, QuadWidth, QuadHeight});
        SCOPED_TRACE("quadrant " + std::to_string(q));
        EXPECT_TRUE(Near(PixelOf(shown, p.x, p.y), QuadrantColor(q, alpha), tolerance));
    }
}

inline std::vector<size_t> FindAll(const std::vector<uint8_t>& bytes, const char* tag) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == uint8_t(tag[0]) && bytes[i + 1] == uint8_t(tag[1]) && bytes[i + 2] == uint8_t(tag[2]) &&
            bytes[i + 3] == uint8_t(tag[3]))
            at.push_back(i);
    return at;
}

// Makes every image spatial extent box of a HEIF/AVIF file claim width x height.
inline void ClaimSize(std::vector<uint8_t>& file, uint32_t width, uint32_t height) {
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    for (size_t at : FindAll(file, "ispe")) {
        ASSERT_LE(at + 16, file.size());
        put(at + 8, width); // after the tag: version and flags, then width and height
        put(at + 12, height);
    }
}

} // namespace zapic::test
