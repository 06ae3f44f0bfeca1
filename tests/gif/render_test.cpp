// Frame rendering: plain and dithered bitmaps, transparency masks, progress, palettes, the
// still picture of the logical screen, and painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_exception.h"
#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "gif/gif_render.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"

namespace zapic {
namespace {

// Turns the palette-device flag off before and after each test, so a test that turns it on cannot
// change the defaults of the next one.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { SetPaletteDevice(false); }
    void TearDown() override { SetPaletteDevice(false); }

    void SetScreen(int w, int h) {
        image.ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(w);
        image.ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(h);
    }
    // A frame whose pixel (x, y) is pixel(x, y).
    template <class F>
    TGIFSubImage& AddFrame(int left, int top, int w, int h, F pixel) {
        // The frame is built for this image, sized and filled by pixel(x, y) truncated to a byte.
        // The reference returned is to the frame as the image stores it, found by the index
        // AddFrame returns.
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->Reposition(left, top, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) frame->RowAt(y)[x] = uint8_t(pixel(x, y));
        return image.Frame(image.AddFrame(std::move(frame)));
    }
    static void MakeTransparent(TGIFSubImage& frame, uint8_t index) {
        // Transparency comes only from a graphic control extension attached to the frame.
        auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
        control->SetTransparentIndex(index);
        control->SetTransparencyOn(true);
        frame.ExtensionItems().AddItem(std::move(control));
    }
    void GlobalColors(std::initializer_list<TColor> colors) {
        // Colours are appended in order, so the i-th colour given is index i.
        for (TColor c : colors) image.GlobalMap().AppendColor(c);
    }

    TGIFImage image;
};

TEST_F(RenderTest, FullScreenFrameAssignedGivesItsPlainRendering) {
    GlobalColors({RGB(10, 20, 30), RGB(200, 100, 50), RGB(0, 255, 0), RGB(255, 255, 255)});
    SetScreen(7, 5);
    AddFrame(0, 0, 7, 5, [](int x, int y) { return (x + y) % 4; });
    TBitmap bitmap;
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.Width(), 7);
    ASSERT_EQ(bitmap.Height(), 5);
    // A frame that fills the whole screen is copied index for index into an 8-bit bitmap.
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(bitmap.ScanLine(y)[x], (x + y) % 4) << x << "," << y;
    EXPECT_EQ(bitmap.PixelColor(1, 0), RGB(200, 100, 50));
    EXPECT_EQ(bitmap.PixelColor(3, 0), RGB(255, 255, 255));
    // The frame's palette is the global map's.
    const TPalette* palette = image.Frame(0).FramePalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Entry(2), (TPaletteEntry{0, 255, 0, 0}));
}

TEST_F(RenderTest, SmallFirstFrameSitsOnWhiteScreenOpaque) {
    GlobalColors({RGB(0, 0, 0), RGB(255, 0, 0)});
    SetScreen(40, 30);
    // A 10 x 10 frame at (5, 5): the points checked next lie just outside it or at the far corners
    // of the screen.
    TGIFSubImage& frame = AddFrame(5, 5, 10, 10, [](int x, int) { return x < 5 ? 0 : 1; });
    MakeTransparent(frame, 0);
    TBitmap bitmap;
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.Width(), 40);
    ASSERT_EQ(bitmap.Height(), 30);
    for (TPoint p : {TPoint{0, 0}, TPoint{4, 5}, TPoint{5, 4}, TPoint{15, 5}, TPoint{5, 15}, TPoint{39, 29}})
        EXPECT_EQ(bitmap.PixelColor(p.X, p.Y), clWhite) << p.X << "," << p.Y;
    // The transparent index shows its own colour: the still never uses the mask.
    EXPECT_EQ(bitmap.PixelColor(5, 5), RGB(0, 0, 0));
    // (14, 14) is frame column 9, which is index 1, red.
    EXPECT_EQ(bitmap.PixelColor(14, 14), RGB(255, 0, 0));
    // The still is cached until the picture changes.
    TBitmap* still = image.ComposeScreenBitmap();
    // A second call returns the same cached bitmap pointer.
    EXPECT_EQ(image.ComposeScreenBitmap(), still);
}

TEST_F(RenderTest, ImageWithoutFramesGivesNoPicture) {
    TBitmap bitmap(5, 5);
    bitmap.Assign(image);
    // Assigning an image with no frames resizes the 5 x 5 bitmap down to 0 x 0.
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(image.ComposeScreenBitmap(), nullptr);
}

TEST_F(RenderTest, TransparentFrameWithoutTransparentPixelsHasNoMaskAndPaintsOpaque) {
    GlobalColors({RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)});
    SetScreen(4, 4);
    TGIFSubImage& frame = AddFrame(0, 0, 4, 4, [](int, int) { return 1; });
    // Index 2 is marked transparent but no pixel uses it, so no mask is built and painting with
    // transparency on still covers every target pixel.
    MakeTransparent(frame, 2);
    EXPECT_FALSE(frame.MaskAvailable());
    EXPECT_EQ(frame.TransparencyMask(), nullptr);
    TBitmap target(4, 4);
    target.Canvas().BrushColor = RGB(0, 255, 0);
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    frame.PaintFrame(target.Canvas(), Rect(0, 0, 4, 4), true, false);
    EXPECT_EQ(target.PixelColor(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(target.PixelColor(3, 3), RGB(255, 0, 0));
}

TEST_F(RenderTest, TransparentPixelsKeepTheCanvasWhenPaintedThroughTheMask) {
    GlobalColors({RGB(0, 0, 0), RGB(255, 0, 0)});
    SetScreen(4, 2);
    // Even columns are index 0, the transparent one.
    TGIFSubImage& frame = AddFrame(0, 0, 4, 2, [](int x, int) { return x % 2; });
    MakeTransparent(frame, 0);
    ASSERT_TRUE(frame.MaskAvailable());
    for (bool transparent : {true, false}) {
        TBitmap target(8, 4);
        target.Canvas().BrushColor = RGB(0, 255, 0);
        target.Canvas().FillRect(Rect(0, 0, 8, 4));
        // The 4 x 2 frame is stretched onto an 8 x 4 target. Target (0, 0) shows frame pixel (0,
        // 0), and target (2, 3) shows frame pixel (1, 1), which is index 1, red.
        frame.PaintFrame(target.Canvas(), Rect(0, 0, 8, 4), transparent, false);
        EXPECT_EQ(target.PixelColor(0, 0), transparent ? RGB(0, 255, 0) : RGB(0, 0, 0)) << transparent;
        EXPECT_EQ(target.PixelColor(2, 3), RGB(255, 0, 0)) << transparent;
    }
}

TEST_F(RenderTest, MaskRowsAreWholeWordsInBothWalkingDirections) {
    // Row widths in bits round up to whole 16-bit words: 1 to 16 pixels take 2 bytes, 17 take 4
    // and 33 take 6.
    EXPECT_EQ(TTransparencyMaskBuilder::RowBytesFor(1), 2);
    EXPECT_EQ(TTransparencyMaskBuilder::RowBytesFor(16), 2);
    EXPECT_EQ(TTransparencyMaskBuilder::RowBytesFor(17), 4);
    EXPECT_EQ(TTransparencyMaskBuilder::RowBytesFor(33), 6);

    GlobalColors({RGB(0, 0, 0), RGB(255, 255, 255), RGB(9, 9, 9)});
    SetScreen(17, 3);
    // Row 0 is walked left to right, row 1 right to left: transparent at pixel 0, then 16.
    TGIFSubImage& frame = AddFrame(0, 0, 17, 3, [](int x, int y) {
        return (y == 0 && x == 0) || (y == 1 && x == 16) || (y == 2 && (x == 7 || x == 8)) ? 2 : 1;
    });
    MakeTransparent(frame, 2);
    for (bool dither : {false, true}) {
        SetPaletteDevice(dither);
        // Both caches are dropped, so each pass rebuilds the bitmap and the mask with the current
        // dithering.
        frame.DiscardBitmap();
        frame.DiscardMask();
        ASSERT_NE(frame.RenderedBitmap(), nullptr);
        const TBitmap* mask = frame.TransparencyMask();
        ASSERT_NE(mask, nullptr) << dither;
        ASSERT_EQ(mask->PixelFormat(), TPixelFormat::pf1bit);
        // A set bit marks a transparent pixel, most significant bit first. Row 0 pixel 0 gives
        // byte 0 = 0x80, row 1 pixel 16 gives byte 2 = 0x80, and row 2 pixels 7 and 8 give 0x01 in
        // byte 0 and 0x80 in byte 1.
        const std::vector<std::vector<int>> expected = {{0x80, 0, 0}, {0, 0, 0x80}, {0x01, 0x80, 0}};
        for (int r = 0; r < 3; ++r)
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(mask->ScanLine(r)[b], expected[size_t(r)][size_t(b)]) << dither << " " << r << " " << b;
    }
}

// In a dithered rendering, pixels with the transparent index take the cube index of that index's
// colour. Grey 102 is two steps of 51 on each axis: 2 * 36 + 2 * 6 + 2 = 86.
TEST_F(RenderTest, DitheredTransparentPixelsTakeTheCubeIndexOfTheirColour) {
    struct Case {
        const char* name;
        TColor transparentColor;
        int fill;
    };
    for (const Case& c : {Case{"white", RGB(255, 255, 255), 215}, Case{"black", RGB(0, 0, 0), 0},
                          Case{"grey 102", RGB(102, 102, 102), 2 * 36 + 2 * 6 + 2}}) {
        TGIFImage gif;
        gif.GlobalMap().AppendColor(RGB(200, 10, 90));
        gif.GlobalMap().AppendColor(c.transparentColor);
        auto frame = std::make_unique<TGIFSubImage>(&gif);
        frame->Reposition(0, 0, 6, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) frame->RowAt(y)[x] = uint8_t((x + y) % 3 == 0 ? 1 : 0);
        TGIFSubImage& f = gif.Frame(gif.AddFrame(std::move(frame)));
        MakeTransparent(f, 1);
        // With default flags, a palette display turns dithering on.
        SetPaletteDevice(true);
        ASSERT_TRUE(gif.ShouldDither());
        const TBitmap* bitmap = f.RenderedBitmap();
        ASSERT_NE(bitmap, nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                if ((x + y) % 3 != 0) continue;
                EXPECT_EQ(bitmap->ScanLine(y)[x], c.fill) << c.name << " " << x << "," << y;
            }
        // Frame and image palettes are the cube.
        EXPECT_EQ(f.FramePalette()->EntryCount(), 256);  // the bitmap's colour table
        EXPECT_EQ(f.FramePalette()->Entry(215), (TPaletteEntry{255, 255, 255, 0}));
        // The image palette is the cube's own 216 entries.
        EXPECT_EQ(gif.Palette()->EntryCount(), 216);
    }
}

TEST_F(RenderTest, DitheredPathReadsMissingColoursAsBlack) {
    // Mend: an empty effective colour map, or indices beyond it, never read outside the table.
    for (int colors : {0, 2}) {
        TGIFImage gif;
        auto frame = std::make_unique<TGIFSubImage>(&gif);
        frame->Reposition(0, 0, 8, 3);
        for (int c = 0; c < colors; ++c) frame->LocalMap().AppendColor(clWhite);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) frame->RowAt(y)[x] = uint8_t(x < 4 ? 250 : (colors ? 1 : 0));
        TGIFSubImage& f = gif.Frame(gif.AddFrame(std::move(frame)));
        SetPaletteDevice(true);
        const TBitmap* bitmap = f.RenderedBitmap();
        ASSERT_NE(bitmap, nullptr) << colors;
        for (int y = 0; y < 3; ++y) {
            // Indices outside the table render as cube index 0, black, while white maps to cube
            // index 215.
            for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap->ScanLine(y)[x], 0) << colors;
            for (int x = 4; x < 8; ++x) EXPECT_EQ(bitmap->ScanLine(y)[x], colors ? 215 : 0) << colors;
        }
    }
}

TEST_F(RenderTest, ProgressEveryThirtyTwoRows) {
    GlobalColors({RGB(0, 0, 0), RGB(1, 1, 1)});
    // With 100 rows, the running percents 0, 32, 64 and 96 are also the row numbers at which the
    // test name says reports come every 32 rows.
    SetScreen(3, 100);
    TGIFSubImage& frame = AddFrame(0, 0, 3, 100, [](int, int) { return 1; });
    struct Call {
        void* sender;
        TProgressStage stage;
        int percent;
        std::string message;
        TRect rect;
    };
    std::vector<Call> calls;
    image.OnProgress = [&](void* sender, TProgressStage stage, uint8_t percent, bool, const TRect& rect,
                           const std::string& message) { calls.push_back({sender, stage, percent, message, rect}); };
    ASSERT_NE(frame.RenderedBitmap(), nullptr);
    // One start, four running reports and one end.
    ASSERT_EQ(calls.size(), 6u);
    const std::vector<std::pair<TProgressStage, int>> expected = {
        {TProgressStage::psStarting, 0}, {TProgressStage::psRunning, 0},  {TProgressStage::psRunning, 32},
        {TProgressStage::psRunning, 64}, {TProgressStage::psRunning, 96}, {TProgressStage::psEnding, 100}};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].sender, &frame);
        EXPECT_EQ(calls[i].stage, expected[i].first) << i;
        EXPECT_EQ(calls[i].percent, expected[i].second) << i;
        EXPECT_EQ(calls[i].message, "Rendering...");
        EXPECT_EQ(calls[i].rect, TRect{});
    }
    // Cached: no second rendering.
    calls.clear();
    // The bitmap comes from the cache, so no progress is reported.
    frame.RenderedBitmap();
    EXPECT_TRUE(calls.empty());
}

TEST_F(RenderTest, AbortDuringRenderingLeavesNoBitmapAbortAtTheEndKeepsIt) {
    GlobalColors({RGB(0, 0, 0), RGB(1, 1, 1)});
    SetScreen(3, 40);
    TGIFSubImage& frame = AddFrame(0, 0, 3, 40, [](int, int) { return 1; });
    std::vector<int> endings;
    TProgressStage abortAt = TProgressStage::psRunning;
    image.OnProgress = [&](void*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psEnding) endings.push_back(percent);
        // EAbort from a running report drops the half-built bitmap, though an ending at 0 is still
        // reported first.
        if (stage == abortAt) throw EAbort("stop");
    };
    EXPECT_EQ(frame.RenderedBitmap(), nullptr);
    EXPECT_EQ(frame.RenderedBitmapCache(), nullptr);
    EXPECT_EQ(endings, std::vector<int>{0});

    // Aborting from the ending report keeps the finished bitmap and cache, and the ending carries
    // 100.
    abortAt = TProgressStage::psEnding;
    endings.clear();
    EXPECT_NE(frame.RenderedBitmap(), nullptr);
    EXPECT_NE(frame.RenderedBitmapCache(), nullptr);
    EXPECT_EQ(endings, std::vector<int>{100});
}

TEST_F(RenderTest, OtherFailuresTravelOnWithEndingAtZero) {
    // Neither a global nor a local table: the palette query finds its own guard set.
    SetScreen(2, 2);
    TGIFSubImage& frame = AddFrame(0, 0, 2, 2, [](int, int) { return 0; });
    std::vector<int> endings;
    image.OnProgress = [&](void*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psEnding) endings.push_back(percent);
    };
    // Any other exception leaves RenderedBitmap unchanged, with no cache, after an ending at 0.
    try {
        frame.RenderedBitmap();
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
    EXPECT_EQ(frame.RenderedBitmapCache(), nullptr);
    EXPECT_EQ(endings, std::vector<int>{0});
    TBitmap bitmap;
    // Assigning the whole image raises the same failure.
    EXPECT_THROW(bitmap.Assign(image), GIFException);
}

TEST_F(RenderTest, DefaultFlagsDitherOnlyOnPaletteDisplays) {
    GlobalColors({RGB(0, 0, 0), RGB(255, 0, 0)});
    SetScreen(2, 2);
    TGIFSubImage& frame = AddFrame(0, 0, 2, 2, [](int x, int) { return x; });
    // Default flags on a non-palette display: no dithering, and the palette is the map's two
    // entries.
    EXPECT_FALSE(image.ShouldDither());
    EXPECT_EQ(image.Palette()->EntryCount(), 2);
    SetPaletteDevice(true);
    EXPECT_TRUE(image.ShouldDither());
    image.DrawFlags &= uint16_t(~dfDitherOnPalette);
    SetPaletteDevice(false);
    // Without dfDitherOnPalette, dithering no longer depends on the display.
    EXPECT_TRUE(image.ShouldDither());
    image.DrawFlags &= uint16_t(~dfDither);
    EXPECT_FALSE(image.ShouldDither());
    // A plain rendering keeps the indices.
    EXPECT_EQ(frame.RenderedBitmap()->ScanLine(0)[1], 1);
}

// The frame's screen rectangle is scaled by target size over screen size and shifted to the
// target's origin. In the first case, x doubles and y halves: left 10 becomes 20, right 40 becomes
// 80, top 20 becomes 10 and bottom 60 becomes 30.
TEST_F(RenderTest, FrameRectInMapsTheScreenOntoTheTarget) {
    struct Case {
        int screenW, screenH;
        TRect frame, target, expected;
    };
    const Case cases[] = {
        {100, 100, Bounds(10, 20, 30, 40), Rect(0, 0, 200, 50), Rect(20, 10, 80, 30)},
        {40, 30, Bounds(5, 5, 10, 10), Rect(0, 0, 40, 30), Rect(5, 5, 15, 15)},
        {40, 30, Bounds(5, 5, 10, 10), Rect(100, 50, 140, 80), Rect(105, 55, 115, 65)},
        // MulDiv rounds: 1 * 10 / 3 = 3.33 -> 3, 2 * 10 / 3 = 6.67 -> 7.
        {3, 3, Bounds(1, 1, 1, 1), Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)},
    };
    for (const Case& c : cases) {
        TGIFImage gif;
        gif.GlobalMap().AppendColor(clBlack);
        gif.ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(c.screenW);
        gif.ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(c.screenH);
        auto frame = std::make_unique<TGIFSubImage>(&gif);
        frame->Reposition(c.frame.Left, c.frame.Top, c.frame.Width(), c.frame.Height());
        TGIFSubImage& f = gif.Frame(gif.AddFrame(std::move(frame)));
        EXPECT_EQ(f.FrameRectIn(c.target), c.expected);
    }
    // MulDiv rounds halves away from zero, so -2.5 gives -3, and a zero divisor gives -1.
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(5, 1, 0), -1);
}

TEST_F(RenderTest, TiledFramesRepeatEveryScreenSize) {
    GlobalColors({RGB(0, 0, 0), RGB(255, 0, 0)});
    SetScreen(4, 4);
    AddFrame(1, 1, 2, 2, [](int, int) { return 1; });
    TBitmap target(10, 6);
    target.Canvas().BrushColor = clWhite;
    target.Canvas().FillRect(Rect(0, 0, 10, 6));
    // The last argument, false in the other paints, repeats the unscaled 4 x 4 screen across the
    // 10 x 6 target.
    image.Frame(0).PaintFrame(target.Canvas(), Rect(0, 0, 10, 6), false, true);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            // The 2 x 2 frame at (1, 1) shows at x and y of 1 or 2 modulo 4.
            const bool inTile = (x % 4 == 1 || x % 4 == 2) && (y % 4 == 1 || y % 4 == 2);
            EXPECT_EQ(target.PixelColor(x, y), inTile ? RGB(255, 0, 0) : clWhite) << x << "," << y;
        }
}

TEST_F(RenderTest, FrameAssignedToBitmapAndDrawPaintsFrameZero) {
    GlobalColors({RGB(0, 0, 0), RGB(0, 0, 255)});
    SetScreen(4, 4);
    AddFrame(2, 2, 2, 2, [](int, int) { return 1; });
    TBitmap frameBitmap;
    // Assigning a single frame gives only its own 2 x 2 bitmap, not the screen.
    frameBitmap.Assign(image.Frame(0));
    EXPECT_EQ(frameBitmap.Width(), 2);
    EXPECT_EQ(frameBitmap.PixelColor(1, 1), RGB(0, 0, 255));

    TBitmap target(8, 8);
    target.Canvas().BrushColor = clWhite;
    target.Canvas().FillRect(Rect(0, 0, 8, 8));
    // Drawing the image paints frame 0 with the 4 x 4 screen stretched to 8 x 8, so the frame at
    // (2, 2) covers (4, 4) to (7, 7) and (3, 3) stays white.
    target.Canvas().StretchDraw(Rect(0, 0, 8, 8), image);
    EXPECT_EQ(target.PixelColor(3, 3), clWhite);
    EXPECT_EQ(target.PixelColor(4, 4), RGB(0, 0, 255));
    EXPECT_EQ(target.PixelColor(7, 7), RGB(0, 0, 255));
}

} // namespace
} // namespace zapic
