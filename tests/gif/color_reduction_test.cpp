// Colour lookups and ditherers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "gif/color_lookup.h"
#include "gif/dither.h"
#include "platform/exceptions.h"

namespace zapic {
namespace {

// Each case holds a factory, so every case gets a fresh lookup, together with the index and colour
// it should return.
struct LookupCase {
    const char* name;
    std::function<std::unique_ptr<TColorLookup>()> make;
    uint8_t r, g, b;
    int index;
    TLookupColor color;
};

TEST(ColorLookup, ComputedLookups) {
    auto netscape = [] { return std::make_unique<TNetscapeColorLookup>(); };
    auto gray = [] { return std::make_unique<TGrayScaleLookup>(); };
    auto mono = [] { return std::make_unique<TMonochromeLookup>(); };
    // The cube uses six levels in steps of 51, and the index is red level times 36 plus green
    // times 6 plus blue. So (255, 100, 0) has levels 5, 2, 0, giving index 192 and colour (255,
    // 102, 0), and grey 48 reaches level 1 on each channel, giving 36 + 6 + 1 = 43. For grey, pure
    // red gives 77 × 255 = 19635, shifted right by 8 to 76. The mono names give the weighted sums:
    // 128 on each channel reaches 32768 and is white, 127 reaches 32512 and is black.
    const LookupCase cases[] = {
        {"cube white", netscape, 255, 255, 255, 215, {255, 255, 255}},
        {"cube black", netscape, 0, 0, 0, 0, {0, 0, 0}},
        {"cube 47 stays black", netscape, 47, 47, 47, 0, {0, 0, 0}},
        {"cube 48 + 3 reaches 51", netscape, 48, 48, 48, 43, {51, 51, 51}},
        {"cube mixed", netscape, 255, 100, 0, 5 * 36 + 2 * 6, {255, 102, 0}},
        {"grey of red: 77 x 255 shr 8", gray, 255, 0, 0, 76, {76, 76, 76}},
        {"grey of white", gray, 255, 255, 255, 255, {255, 255, 255}},
        {"mono 128 sums to 32768", mono, 128, 128, 128, 1, {255, 255, 255}},
        {"mono 127 sums to 32512", mono, 127, 127, 127, 0, {0, 0, 0}},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto lookup = c.make();
        TLookupColor color;
        EXPECT_EQ(lookup->LookupColor(c.r, c.g, c.b, color), c.index);
        EXPECT_EQ(color.Red, c.color.Red);
        EXPECT_EQ(color.Green, c.color.Green);
        EXPECT_EQ(color.Blue, c.color.Blue);
    }
    EXPECT_EQ(TNetscapeColorLookup().ColorCount, 216);
    EXPECT_EQ(TGrayScaleLookup().ColorCount, 256);
    EXPECT_EQ(TMonochromeLookup().ColorCount, 2);
}

TEST(ColorLookup, FastLookupSearchesOncePerCell) {
    // (100,100,100) is as far from black as from (200,200,200): the first entry wins. Its cell
    // (96..103) then answers (101,101,101) with black, though (200,200,200) is nearer to it.
    TPalette palette({{0, 0, 0, 0}, {200, 200, 200, 0}});
    // The lookup caches one answer per cell, so the order of questions decides later answers; the
    // fresh lookup below shows this.
    TFastColorLookup lookup(&palette);
    EXPECT_EQ(lookup.ColorCount, 2);
    TLookupColor color;
    EXPECT_EQ(lookup.LookupColor(100, 100, 100, color), 0);
    EXPECT_EQ(lookup.LookupColor(101, 101, 101, color), 0);
    EXPECT_EQ(lookup.LookupColor(150, 150, 150, color), 1);
    EXPECT_EQ(color.Red, 200);

    TFastColorLookup fresh(&palette);
    EXPECT_EQ(fresh.LookupColor(101, 101, 101, color), 1) << "asked first, the cell finds the nearest";
}

TEST(ColorLookup, FastLookupPalettesOwnCellsFirstEntryWins) {
    TPalette blackAndWhite({{0, 0, 0, 0}, {255, 255, 255, 0}});
    TFastColorLookup bw(&blackAndWhite);
    TLookupColor color;
    // Each colour is resolved by a nearest search in its own cell, so 100 goes to black and 200 to
    // white.
    EXPECT_EQ(bw.LookupColor(100, 100, 100, color), 0);
    EXPECT_EQ(bw.LookupColor(200, 200, 200, color), 1);

    // Both entries lie in the cell of 0..7: the cell holds entry 0 from construction on.
    TPalette close({{0, 0, 0, 0}, {4, 4, 4, 0}});
    TFastColorLookup lookup(&close);
    // The cell is filled when the lookup is built, so even an exact match for entry 1 is answered
    // with entry 0.
    EXPECT_EQ(lookup.LookupColor(4, 4, 4, color), 0);
    // A null palette gives a lookup with no colours.
    EXPECT_EQ(TFastColorLookup(nullptr).ColorCount, 0);
}

// A lookup for probing ditherers: every colour maps to itself (no error), except the marker
// colour, which is answered `error` away from itself. It records what it was asked.
class ProbeLookup final : public TColorLookup {
public:
    // The index returned is the number of calls so far, counting from 1, so indices record the
    // visiting order. Only the red channel is compared with the marker, so a marker of -1 never
    // matches any colour. For example, marker 230 with error 16 is answered as 214, and the 16
    // left over is what the ditherer spreads.
    ProbeLookup(int marker, int error) : TColorLookup(nullptr), marker_(marker), error_(error) { ColorCount = 256; }
    uint8_t LookupColor(uint8_t r, uint8_t g, uint8_t b, TLookupColor& color) override {
        asked.push_back(r);
        color = {r, g, b};
        if (r == marker_) color = {uint8_t(r - error_), uint8_t(g - error_), uint8_t(b - error_)};
        return uint8_t(asked.size());
    }
    std::vector<int> asked;

private:
    int marker_, error_;
};

// CreateDitherer returns null for a mode it does not know, so the helper turns that into a thrown
// error.
std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode mode, int width, TColorLookup& lookup) {
    auto d = CreateDitherer(mode, width, lookup);
    if (!d) throw std::logic_error("no ditherer");
    return d;
}

// The published kernels, written out: rows below the current one, offsets along the walking
// direction.
struct KernelCase {
    const char* name;
    TDitherMode mode;
    int divisor;
    std::map<std::pair<int, int>, int> weights;  // (row, offset) -> weight
};

// Each kernel's weights add up to its divisor: 7 + 3 + 5 + 1 = 16 for Floyd-Steinberg, and 42 for
// Stucki. An error equal to the divisor therefore hands every neighbour exactly its own weight.
const std::vector<KernelCase>& Kernels() {
    static const std::vector<KernelCase> kernels = {
        {"Floyd-Steinberg", dtFloydSteinberg, 16, {{{0, 1}, 7}, {{1, -1}, 3}, {{1, 0}, 5}, {{1, 1}, 1}}},
        {"Stucki", dtStucki, 42,
         {{{0, 1}, 8}, {{0, 2}, 4}, {{1, -2}, 2}, {{1, -1}, 4}, {{1, 0}, 8}, {{1, 1}, 4}, {{1, 2}, 2},
          {{2, -2}, 1}, {{2, -1}, 2}, {{2, 0}, 4}, {{2, 1}, 2}, {{2, 2}, 1}}},
        {"Sierra", dtSierra, 32,
         {{{0, 1}, 5}, {{0, 2}, 3}, {{1, -2}, 2}, {{1, -1}, 4}, {{1, 0}, 5}, {{1, 1}, 4}, {{1, 2}, 2},
          {{2, -1}, 2}, {{2, 0}, 3}, {{2, 1}, 2}}},
        {"Jarvis-Judice-Ninke", dtJarvisJudiceNinke, 48,
         {{{0, 1}, 7}, {{0, 2}, 5}, {{1, -2}, 3}, {{1, -1}, 5}, {{1, 0}, 7}, {{1, 1}, 5}, {{1, 2}, 3},
          {{2, -2}, 1}, {{2, -1}, 3}, {{2, 0}, 5}, {{2, 1}, 3}, {{2, 2}, 1}}},
        {"Stevenson-Arce", dtStevensonArce, 200,
         {{{0, 2}, 32}, {{1, -3}, 12}, {{1, -1}, 26}, {{1, 1}, 30}, {{1, 3}, 16}, {{2, -2}, 12},
          {{2, 0}, 26}, {{2, 2}, 12}, {{3, -3}, 5}, {{3, -1}, 12}, {{3, 1}, 12}, {{3, 3}, 5}}},
        {"Burkes", dtBurkes, 32,
         {{{0, 1}, 8}, {{0, 2}, 4}, {{1, -2}, 2}, {{1, -1}, 4}, {{1, 0}, 8}, {{1, 1}, 4}, {{1, 2}, 2}}},
    };
    return kernels;
}

// Dithers a uniform picture of base grey with one marker pixel that makes an error of
// `error` (a multiple of the divisor); returns what each pixel received (value asked minus
// the pixel's own value), by row and column.
std::vector<std::vector<int>> Received(TDitherMode mode, int width, int height, int markerRow, int markerColumn,
                                       int error, bool wholeRows) {
    // A marker of 230 or 25 keeps 128 plus or minus the largest weight, 32, and the marker's own
    // answer, within 0 to 255.
    const int base = 128, marker = error > 0 ? 230 : 25;
    ProbeLookup lookup(marker, error);
    auto ditherer = MakeDitherer(mode, width, lookup);
    std::vector<std::vector<int>> received(size_t(height), std::vector<int>(size_t(width), 0));
    std::vector<uint8_t> row(size_t(width) * 3), indices(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t v = uint8_t(y == markerRow && x == markerColumn ? marker : base);
            row[size_t(3 * x)] = row[size_t(3 * x + 1)] = row[size_t(3 * x + 2)] = v;
        }
        lookup.asked.clear();
        if (wholeRows) {
            ditherer->DitherRow(row.data(), indices.data());
        } else {
            // This walk visits pixels in the ditherer's own order and stops once the column leaves
            // 0 to width − 1. EndRow then finishes the row, as DitherRow does.
            for (int x = ditherer->CurrentColumn(); x >= 0 && x < width; x += ditherer->WalkDirection()) {
                const uint8_t* p = &row[size_t(3 * x)];
                // The row is stored blue, green, red, so byte 2 is passed as red; here all three
                // channels are equal.
                ditherer->DitherPixel(p[2], p[1], p[0]);
            }
            ditherer->EndRow();
        }
        EXPECT_EQ(int(lookup.asked.size()), width);
        for (int i = 0; i < width && i < int(lookup.asked.size()); ++i) {
            // asked holds the answers in visiting order: even rows run left to right and odd rows
            // right to left, and this maps each answer back to its column.
            const int x = y % 2 == 0 ? i : width - 1 - i;  // serpentine
            const int own = y == markerRow && x == markerColumn ? marker : base;
            received[size_t(y)][size_t(x)] = lookup.asked[size_t(i)] - own;
        }
    }
    return received;
}

TEST(Ditherer, KernelsSpreadTheWholeErrorAlongTheWalkingDirection) {
    const int width = 11, height = 6;
    for (const KernelCase& k : Kernels())
        for (int markerRow : {0, 1})  // left to right, right to left
            for (int markerColumn : {5, 0, width - 1})
                for (int sign : {1, -1})
                    for (bool wholeRows : {true, false}) {
                        SCOPED_TRACE(testing::Message() << k.name << " marker at row " << markerRow << " column "
                                                        << markerColumn << " sign " << sign
                                                        << (wholeRows ? " rows" : " pixels"));
                        const int error = sign * k.divisor;
                        auto received = Received(k.mode, width, height, markerRow, markerColumn, error, wholeRows);
                        // Offsets are measured along the walk, so on row 1, which runs right to
                        // left, the pixel to the left of the marker has offset +1.
                        const int direction = markerRow % 2 == 0 ? 1 : -1;
                        int total = 0, expectedTotal = 0;
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) {
                                int expected = 0;
                                const int offset = (x - markerColumn) * direction;
                                auto it = k.weights.find({y - markerRow, offset});
                                if (it != k.weights.end()) expected = sign * it->second;
                                EXPECT_EQ(received[size_t(y)][size_t(x)], expected) << "at " << x << "," << y;
                                total += received[size_t(y)][size_t(x)];
                                expectedTotal += expected;
                            }
                        // Away from the edges nothing is lost or created.
                        if (markerColumn == 5) {
                            EXPECT_EQ(total, error);
                        }
                        EXPECT_EQ(total, expectedTotal);
                    }
}

TEST(Ditherer, RowsAreWalkedInSerpentineOrder) {
    ProbeLookup lookup(-1, 0);
    TDitherEngine nearest(4, lookup);
    // Twelve bytes of 9 make four pixels.
    std::vector<uint8_t> row(12, 9), indices(4, 0);
    nearest.DitherRow(row.data(), indices.data());
    EXPECT_EQ(indices, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(nearest.WalkDirection(), -1);
    // After the first row the walk has turned: the next row starts at column 3 and runs leftwards.
    EXPECT_EQ(nearest.CurrentColumn(), 3);
    lookup.asked.clear();
    nearest.DitherRow(row.data(), indices.data());
    EXPECT_EQ(indices, (std::vector<uint8_t>{4, 3, 2, 1})) << "the second row's first index is at the last column";
    EXPECT_EQ(nearest.WalkDirection(), 1);
    EXPECT_EQ(nearest.CurrentColumn(), 0);
}

TEST(Ditherer, SkippedPixelsGetNoIndexSpreadNothingAndDropWhatArrives) {
    // Marker at column 1 (error 16 spreads 7 to column 2). Column 2 is skipped: its 7 is
    // dropped, and column 3 receives nothing along the row.
    ProbeLookup lookup(230, 16);
    TFloydSteinbergDitherer ditherer(5, lookup);
    std::vector<uint8_t> row(15, 128), indices(5, 99);
    // Bytes 3 to 5 are column 1, which is the marker.
    row[3] = row[4] = row[5] = 230;
    const uint8_t skip[] = {0, 0, 1, 0, 0};
    ditherer.DitherRow(row.data(), indices.data(), skip);
    EXPECT_EQ(indices[2], 99);
    // Only columns 0, 1, 3 and 4 are asked, and indices[2] keeps its old value of 99.
    EXPECT_EQ(lookup.asked, (std::vector<int>{128, 230, 128, 128}));
    lookup.asked.clear();
    std::vector<uint8_t> second(15, 128), out(5);
    ditherer.DitherRow(second.data(), out.data());
    // Right to left: column 4, 3, 2 (3 + 5 + 1 below the marker), 1, 0.
    EXPECT_EQ(lookup.asked, (std::vector<int>{128, 128, 129, 133, 131}));
}

TEST(Ditherer, PixelCallsOutsideTheRowAreRefused) {
    TMonochromeLookup lookup;
    for (TDitherMode mode : {dtNearest, dtFloydSteinberg, dtStevensonArce}) {
        // With width 2, two pixel calls fill the row, and the third falls outside it.
        auto ditherer = MakeDitherer(mode, 2, lookup);
        ditherer->DitherPixel(1, 2, 3);
        ditherer->DitherPixel(1, 2, 3);
        EXPECT_THROW(ditherer->DitherPixel(1, 2, 3), EInvalidGraphicOperation);
    }
    ProbeLookup probe(-1, 0);
    TStuckiDitherer stucki(3, probe);
    EXPECT_EQ(stucki.KernelDivisor(), 42);
    // An error beyond any colour difference is spread as the largest one: 8 x 255 / 42
    // reaches column 1, 4 x 255 / 42 column 2.
    stucki.SpreadError(1 << 30, -(1 << 30), 0);
    std::vector<uint8_t> row(9, 128), indices(3);
    stucki.SkipColumn();
    stucki.DitherRow(row.data(), indices.data());
    // Column 0 is skipped, so only columns 1 and 2 are asked. 8 × 255 / 42 is 48.6, which becomes
    // 49, and 4 × 255 / 42 is 24.3, which becomes 24; the probe sees only the red channel.
    EXPECT_EQ(probe.asked, (std::vector<int>{128 + 49, 128 + 24}));
    stucki.EndRow();
    // These three skips use up the whole second row, so no column is left to spread from.
    stucki.SkipColumn(), stucki.SkipColumn(), stucki.SkipColumn();
    EXPECT_THROW(stucki.SpreadError(5, 5, 5), EInvalidGraphicOperation);
    // Mode 7 matches no case here, so no ditherer is created.
    EXPECT_EQ(CreateDitherer(TDitherMode(7), 3, lookup), nullptr);
}

TEST(Ditherer, MidGreyToMonochromeNearestIsWhiteErrorDiffusionMixes) {
    const int width = 40, height = 40;
    std::vector<uint8_t> row(size_t(width) * 3, 128), indices(static_cast<size_t>(width));
    for (TDitherMode mode : {dtNearest, dtFloydSteinberg, dtStucki, dtSierra, dtJarvisJudiceNinke, dtStevensonArce,
                             dtBurkes}) {
        TMonochromeLookup lookup;
        auto ditherer = MakeDitherer(mode, width, lookup);
        int white = 0;
        for (int y = 0; y < height; ++y) {
            ditherer->DitherRow(row.data(), indices.data());
            for (uint8_t i : indices) white += i;
        }
        // For mono, 128 sums to 32768 and is white, so nearest turns every pixel white, while
        // diffusion must come within 2 points of 50.2 %.
        if (mode == dtNearest)
            EXPECT_EQ(white, width * height);
        else  // 128 of 255 is 50.2 % white
            EXPECT_NEAR(double(white) / (width * height), 128.0 / 255, 0.02) << int(mode);
    }
}

// The row loops made for each lookup kind agree with pixel-by-pixel dithering through the
// virtual lookup.
TEST(Ditherer, RowLoopsMatchPixelByPixelDithering) {
    // A fixed seed makes the picture and the 50-entry palette the same on every run.
    std::mt19937 random(7);
    const int width = 37, height = 9;
    std::vector<uint8_t> picture(size_t(width * height * 3));
    for (uint8_t& v : picture) v = uint8_t(random());
    std::vector<TPaletteEntry> entries;
    for (int i = 0; i < 50; ++i) entries.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), 0});
    TPalette palette(entries);
    std::vector<std::function<std::unique_ptr<TColorLookup>()>> lookups = {
        [&] { return std::make_unique<TFastColorLookup>(&palette); },
        [] { return std::make_unique<TNetscapeColorLookup>(); },
        [] { return std::make_unique<TGrayScaleLookup>(); },
        [] { return std::make_unique<TMonochromeLookup>(); },
    };
    for (size_t l = 0; l < lookups.size(); ++l)
        for (int mode = dtNearest; mode <= dtBurkes; ++mode) {
            // Each ditherer gets its own lookup instance fed the same sequence of questions. This
            // matters because the fast lookup's cell answers depend on what was asked first, and
            // sharing one lookup would give the two ditherers different histories.
            auto rowLookup = lookups[l](), pixelLookup = lookups[l]();
            auto byRow = MakeDitherer(TDitherMode(mode), width, *rowLookup);
            auto byPixel = MakeDitherer(TDitherMode(mode), width, *pixelLookup);
            std::vector<uint8_t> a(static_cast<size_t>(width)), b(static_cast<size_t>(width));
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = &picture[size_t(y * width * 3)];
                byRow->DitherRow(row, a.data());
                // The pixel walk follows the ditherer's own column and direction, so both paths
                // visit the row in the same serpentine order.
                for (int x = byPixel->CurrentColumn(); x >= 0 && x < width; x += byPixel->WalkDirection())
                    b[size_t(x)] = byPixel->DitherPixel(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                byPixel->EndRow();
                ASSERT_EQ(a, b) << "lookup " << l << " mode " << mode << " row " << y;
            }
        }
}

} // namespace
} // namespace zapic
