// The animation painter: waits planned against a recording clock, loop counts, disposal,
// events, the threaded painter's life with the image, and Draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/gif_exception.h"
#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "gif/gif_types.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/thread.h"
#include "tests/gif/recording_clock.h"

namespace zapic {
namespace {

using test::RecordingClock;

// Red is not in the test palette, so a red pixel shows where the canvas was left unpainted.
constexpr TColor Red = RGB(255, 0, 0);

// Specs are written positionally as {left, top, width, height, colour, delay, disposal,
// transparent}. Setting control to false leaves out the graphic control extension altogether.
struct FrameSpec {
    int left, top, width, height;
    int colour;          // palette index of every pixel
    int delay = 0;
    int disposal = 1;
    int transparent = -1; // index shown as transparent, or none
    bool control = true;
};

// SetUp installs the fixture's recording clock, so each painter's planned waits appear in
// clock.Waits(). TearDown destroys the image, and with it its painters, before uninstalling the
// clock.
class PainterTest : public ::testing::Test {
protected:
    void SetUp() override { SetPainterClock(&clock); }
    void TearDown() override {
        image.reset();
        SetPainterClock(nullptr);
    }

    // Palette: 0 black, 1 white, 2 green, 3 blue.
    void Build(int w, int h, const std::vector<FrameSpec>& frames, int loopCount = -1) {
        // Each call replaces the previous image, along with its painters and handlers.
        image = std::make_unique<TGIFImage>();
        image->ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(w);
        image->ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(h);
        for (TColor c : {clBlack, clWhite, RGB(0, 255, 0), RGB(0, 0, 255)}) image->GlobalMap().AppendColor(c);
        for (size_t i = 0; i < frames.size(); ++i) {
            const FrameSpec& s = frames[i];
            auto frame = std::make_unique<TGIFSubImage>(image.get());
            frame->Reposition(s.left, s.top, s.width, s.height);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) frame->RowAt(y)[x] = uint8_t(s.colour);
            // A loopCount of -1 (the default) adds no loop extension at all. Zero or more adds one
            // to frame 0 only.
            if (i == 0 && loopCount >= 0) {
                auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
                loop->LoopCount = uint16_t(loopCount);
                frame->ExtensionItems().AddItem(std::move(loop));
            }
            if (s.control) {
                auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
                control->SetDelayTime(uint16_t(s.delay));
                control->SetDisposalMethod(s.disposal);
                if (s.transparent >= 0) {
                    // The index is set before transparency is switched on.
                    control->SetTransparentIndex(uint8_t(s.transparent));
                    control->SetTransparencyOn(true);
                }
                frame->ExtensionItems().AddItem(std::move(control));
            }
            image->AddFrame(std::move(frame));
        }
        // The sender is the painter. Its FrameIndex at that moment is the frame just painted.
        image->OnFramePainted = [this](void* sender) {
            painted.push_back(static_cast<TGIFPainter*>(sender)->FrameIndex);
        };
        image->OnPassStart = [this](void*) { ++passStarts; };
        image->OnPaintStart = [this](void*) { ++paintStarts; };
        image->OnPaintEnd = [this](void*) { ++paintEnds; };
    }

    // Serves the painters' synchronised calls until done() or a second has passed.
    template <class F>
    bool ServeUntil(F done) {
        // Returns false once the deadline passes without done() becoming true, so callers can
        // ASSERT on it instead of hanging.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(5);
        }
        return true;
    }

    // The canvas is 8x4, wider than most rectangles drawn, so pixels outside the drawn area keep
    // whatever was filled in.
    TBitmap canvasBitmap{8, 4, TPixelFormat::pf24bit};
    RecordingClock clock{5000};
    std::unique_ptr<TGIFImage> image;
    std::vector<int> painted;
    int passStarts = 0, paintStarts = 0, paintEnds = 0;
};

// Three 4x2 frames in white, green and blue, with delays of 0, 2 and 50.
const std::vector<FrameSpec> ThreeFrames = {
    {0, 0, 4, 2, 1, 0}, {0, 0, 4, 2, 2, 2}, {0, 0, 4, 2, 3, 50}};

TEST_F(PainterTest, OneTransparentFrameIsPaintedOnceThroughItsMaskWithoutPainter) {
    // One white frame with white (index 1) transparent. Setting pixel 0 to green leaves one opaque
    // pixel.
    Build(4, 1, {{0, 0, 4, 1, 1, 0, 1, 1}});
    image->Frame(0).RowAt(0)[0] = 2;
    canvasBitmap.Canvas().BrushColor = Red;
    canvasBitmap.Canvas().FillRect(Rect(0, 0, 8, 4));
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 1));
    EXPECT_EQ(canvasBitmap.Canvas().Pixel(0, 0), RGB(0, 255, 0));
    // Pixel 1 is transparent, so the red fill shows through.
    EXPECT_EQ(canvasBitmap.Canvas().Pixel(1, 0), Red);
    EXPECT_EQ(paintStarts, 0);
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(image->ScreenBitmapCache(), nullptr);
}

TEST_F(PainterTest, ThreadedWaitsFollowDelaysAndSpeed) {
    struct Case {
        int speed;
        std::vector<int> waits;
    };
    // At speed 100, the delays 0, 2 and 50 give waits of 120, 36 and 600. From the fourth wait the
    // list repeats as play goes round again. Speed 200 halves every wait and speed 50 doubles it.
    for (const Case& c : std::vector<Case>{{100, {120, 36, 600, 120, 36}},
                                          {200, {60, 18, 300, 60, 18}},
                                          {50, {240, 72, 1200, 240, 72}}}) {
        SCOPED_TRACE(c.speed);
        // A clock of its own per case keeps earlier cases' waits out of the list.
        RecordingClock local{5000};
        SetPainterClock(&local);
        Build(4, 2, ThreeFrames, 0);
        image->SpeedPercent = c.speed;
        image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
        ASSERT_NE(image->ScreenBitmapCache(), nullptr);
        ASSERT_TRUE(ServeUntil([&] { return local.Waits().size() >= c.waits.size(); }));
        // Destroying the image stops its painter before its waits are read.
        image.reset();
        std::vector<int> waits = local.Waits();
        // Waits recorded beyond the expected ones, while serving, are cut off.
        waits.resize(c.waits.size());
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(passStarts >= 1, true);
        // Puts back the fixture's clock and counters for the next case and for TearDown.
        SetPainterClock(&clock);
        painted.clear();
        passStarts = 0;
    }
}

TEST_F(PainterTest, SpeedZeroPausesAfterFirstFrameNegativePlaysWithoutWaits) {
    Build(4, 2, ThreeFrames, 0);
    image->SpeedPercent = 0;
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    // At speed 0, the only wait is the one without limit, recorded as -1, after frame 0.
    ASSERT_TRUE(ServeUntil([&] { return !clock.Waits().empty(); }));
    // Serving longer shows that nothing past frame 0 is painted.
    CheckSynchronize(20);
    EXPECT_EQ(painted, std::vector<int>{0});
    EXPECT_EQ(clock.Waits(), std::vector<int>{-1});
    image->StopAllPainters();
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(paintEnds, 0); // stopped painters deliver no more events

    painted.clear();
    // The clock is not cleared, so the first painter's -1 stays in the list. The check below shows
    // the second painter adds no waits to it.
    Build(4, 2, ThreeFrames, 0);
    image->SpeedPercent = -1;
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    ASSERT_TRUE(ServeUntil([&] { return painted.size() >= 7; }));
    image->StopAllPainters();
    EXPECT_EQ(clock.Waits(), std::vector<int>{-1}); // none added by the second painter
}

TEST_F(PainterTest, AHeldPainterPaintsOnlyTheFramesSteppedTo) {
    Build(4, 2, ThreeFrames, 0);
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    TGIFPainter* painter = image->CurrentPainter();
    ASSERT_NE(painter, nullptr);
    painter->Held = true;
    // Wake lets the painter see the new Held value.
    painter->Wake();
    // Held again: a new wait without limit once `frames` frames are painted.
    size_t endless = 0;
    // Succeeds once `frames` frames are painted and a new -1 beyond the count seen last time is
    // the latest wait. `endless` then keeps that count, so the next call needs a fresh hold.
    auto heldAfter = [&](size_t frames) {
        return ServeUntil([&] {
            const std::vector<int> waits = clock.Waits();
            const size_t now = size_t(std::count(waits.begin(), waits.end(), -1));
            if (painted.size() != frames || now <= endless || waits.back() != -1) return false;
            endless = now;
            return true;
        });
    };
    ASSERT_TRUE(heldAfter(1));
    CheckSynchronize(20);
    EXPECT_EQ(painted, std::vector<int>{0});

    // A step paints one more frame, then holds again.
    painter->StepRequested = true;
    painter->Wake();
    ASSERT_TRUE(heldAfter(2));
    EXPECT_EQ(painted, (std::vector<int>{0, 1}));

    painter->Speed = 50; // released, it plays on at the speed set meanwhile
    painter->Held = false;
    painter->Wake();
    ASSERT_TRUE(ServeUntil([&] { return painted.size() >= 4; }));
    image->StopAllPainters();
    std::vector<int> played;
    // Only waits of 0 or more are timed waits. The -1 entries are holds.
    for (int wait : clock.Waits())
        if (wait >= 0) played.push_back(wait);
    ASSERT_GE(played.size(), 1u);
    EXPECT_EQ(played[0], 1200) << "frame 2's 50 units of 12 ms at half speed";
}

TEST_F(PainterTest, LoopCountsAndPasses) {
    struct Case {
        const char* name;
        bool threaded;
        int loopCount;
        uint16_t extra;
        // passStarts counts passes after the first: 3 passes give 2, and a single pass gives 0.
        size_t frames; // frames painted before the painter ended, or 0: still running at 12
        int passStarts;
    };
    for (const Case& c : std::vector<Case>{{"count 3 threaded", true, 3, 0, 9, 2},
                                          {"count 3 unthreaded", false, 3, 0, 9, 2},
                                          {"count 0 unthreaded plays once", false, 0, 0, 3, 0},
                                          {"no extension plays once", true, -1, 0, 3, 0},
                                          {"no extension, loop forever", true, -1, dfLoopForever, 0, -1}}) {
        SCOPED_TRACE(c.name);
        painted.clear();
        passStarts = paintEnds = 0;
        Build(4, 2, ThreeFrames, c.loopCount);
        // The extra flags are added, and dfThreaded is cleared for the unthreaded cases, which
        // play inside Draw.
        image->DrawFlags = uint16_t((DefaultDrawFlags | c.extra) & ~(c.threaded ? 0 : dfThreaded));
        image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
        if (c.frames) {
            ASSERT_TRUE(ServeUntil([&] { return image->PainterCount() == 0; }));
            EXPECT_EQ(painted.size(), c.frames);
            EXPECT_EQ(passStarts, c.passStarts);
            EXPECT_EQ(paintEnds, 1);
            EXPECT_EQ(painted.back(), 2);
            // The last picture stays: the frame shown last is on the screen bitmap.
            ASSERT_NE(image->ScreenBitmapCache(), nullptr);
            // Blue is frame 2's colour, the last one painted.
            EXPECT_EQ(image->ScreenBitmapCache()->Canvas().Pixel(0, 0), RGB(0, 0, 255));
        } else {
            // Looping forever, the painter is still there after 12 frames and has to be stopped.
            ASSERT_TRUE(ServeUntil([&] { return painted.size() >= 12; }));
            EXPECT_EQ(image->PainterCount(), 1);
            image->StopAllPainters();
        }
    }
}

TEST_F(PainterTest, DisposalTwoWithTransparencyRestoresTheUnderlay) {
    // Frame 0 is white with index 0 transparent and disposal 2. Frame 1 is one green pixel at (3,
    // 0). Neither flag set below is dfThreaded, so both frames are painted before Draw returns.
    Build(4, 1, {{0, 0, 4, 1, 1, 0, 2, 0}, {3, 0, 1, 1, 2, 0, 1}});
    image->Frame(0).RowAt(0)[2] = 0; // transparent
    image->Frame(0).RowAt(0)[3] = 0;
    canvasBitmap.Canvas().BrushColor = Red;
    canvasBitmap.Canvas().FillRect(Rect(0, 0, 8, 4));
    std::vector<std::vector<TColor>> seen;
    // Replaces Build's handler and samples the painter's target canvas after each frame.
    image->OnFramePainted = [&](void* sender) {
        TCanvas& target = *static_cast<TGIFPainter*>(sender)->TargetCanvas;
        seen.push_back({target.Pixel(0, 0), target.Pixel(2, 0), target.Pixel(3, 0)});
    };
    image->DrawFlags = dfTransparent | dfAnimate;
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 1));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<TColor>{clWhite, Red, Red}));
    // Frame 0's disposal gives red back under pixel 0, while frame 1 puts green at pixel 3.
    EXPECT_EQ(seen[1], (std::vector<TColor>{Red, Red, RGB(0, 255, 0)}));
    EXPECT_EQ(canvasBitmap.Canvas().Pixel(0, 0), Red);
}

TEST_F(PainterTest, DisposalThreeAfterOneIsPaintedOnTheTargetAndVanishes) {
    // White, then green over the left half with disposal 3, then one blue pixel. Pixel 0 goes back
    // to white once the green frame is disposed.
    Build(4, 1, {{0, 0, 4, 1, 1, 0, 1}, {0, 0, 2, 1, 2, 0, 3}, {3, 0, 1, 1, 3, 0, 1}});
    std::vector<TColor> seen;
    image->OnFramePainted = [&](void* sender) {
        seen.push_back(static_cast<TGIFPainter*>(sender)->TargetCanvas->Pixel(0, 0));
    };
    image->DrawFlags = dfTransparent | dfAnimate;
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 1));
    EXPECT_EQ(seen, (std::vector<TColor>{clWhite, RGB(0, 255, 0), clWhite}));
}

TEST_F(PainterTest, TwoDrawsOnTheSameCanvasAndRectangleStartOnePainter) {
    Build(4, 2, ThreeFrames, 0);
    // dfPaintDirect is set here, and both calls below use the same canvas and rectangle.
    image->DrawFlags |= dfPaintDirect;
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    TGIFPainter* first = image->CurrentPainter();
    ASSERT_NE(first, nullptr);
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    EXPECT_EQ(image->CurrentPainter(), first);
    EXPECT_EQ(image->PainterCount(), 1);
    ASSERT_TRUE(ServeUntil([&] { return painted.size() >= 2; }));
    // One painter means one paint start, even though there were two draws.
    EXPECT_EQ(paintStarts, 1);
    // Another rectangle replaces the painter.
    image->Draw(canvasBitmap.Canvas(), Rect(4, 0, 8, 2));
    EXPECT_EQ(image->PainterCount(), 1);
    image->StopAllPainters();
    EXPECT_EQ(image->CurrentPainter(), nullptr);
}

TEST_F(PainterTest, FramesReachTheWindowThroughChangeNotifications) {
    Build(4, 2, ThreeFrames, 0);
    TBitmap window(4, 2, TPixelFormat::pf24bit);
    std::vector<TColor> shown;
    // As a picture control does: repaint on every change, which copies the screen bitmap.
    image->OnChange = [&](void*) {
        image->Draw(window.Canvas(), Rect(0, 0, 4, 2));
        if (shown.empty() || shown.back() != window.Canvas().Pixel(0, 0)) shown.push_back(window.Canvas().Pixel(0, 0));
    };
    image->Draw(window.Canvas(), Rect(0, 0, 4, 2));
    // The first Draw already shows frame 0's white.
    EXPECT_EQ(window.Canvas().Pixel(0, 0), clWhite);
    ASSERT_TRUE(ServeUntil([&] { return painted.size() >= 4; }));
    image->StopAllPainters();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<TColor>(shown.end() - 3, shown.end()),
              (std::vector<TColor>{RGB(0, 255, 0), RGB(0, 0, 255), clWhite}));
}

TEST_F(PainterTest, FramePaintedHandlerCanJumpBackToFrameZero) {
    // No loop count, so one pass. The handler sends play back to frame 0 once, after frame 1.
    Build(4, 2, ThreeFrames);
    bool jumped = false;
    image->OnFramePainted = [&](void* sender) {
        auto* p = static_cast<TGIFPainter*>(sender);
        painted.push_back(p->FrameIndex);
        if (p->FrameIndex == 1 && !jumped) {
            jumped = true;
            p->FrameIndex = 0;
        }
    };
    image->DrawFlags &= uint16_t(~dfThreaded);
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    EXPECT_EQ(painted, (std::vector<int>{0, 1, 0, 1, 2}));
}

TEST_F(PainterTest, QuitRequestStopsAnUnthreadedPainterAndStaysForTheEventLoop) {
    Build(4, 2, ThreeFrames, 3);
    image->OnFramePainted = [this](void* sender) {
        painted.push_back(static_cast<TGIFPainter*>(sender)->FrameIndex);
        // Asks to quit from inside the unthreaded play, after its first frame.
        PostQuitRequest(7);
    };
    image->DrawFlags &= uint16_t(~dfThreaded);
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    // The request is still pending after Draw returns. It is read here before TakeQuitRequest.
    const bool quit = QuitRequested();
    const int code = QuitExitCode();
    TakeQuitRequest();
    EXPECT_EQ(painted, std::vector<int>{0});
    EXPECT_TRUE(quit);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(paintEnds, 0);
}

TEST_F(PainterTest, PaintingErrorsRaiseForUnthreadedAndWarnForThreaded) {
    Build(4, 2, ThreeFrames, 0);
    // Every frame paint throws from the handler.
    image->OnFramePaint = [](void*) { throw GIFException("broken handler"); };
    image->DrawFlags &= uint16_t(~dfThreaded);
    EXPECT_THROW(image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2)), GIFException);
    // The failing painter is not left registered on the image.
    EXPECT_EQ(image->PainterCount(), 0);

    std::vector<std::string> warnings;
    image->OnWarningReport = [&](TPersistent*, int, const std::string& m) { warnings.push_back(m); };
    image->DrawFlags |= dfThreaded;
    image->DropScreenBitmap(); // the failed play left its picture
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    ASSERT_TRUE(ServeUntil([&] { return image->PainterCount() == 0; }));
    // The threaded painter reports the handler's message once, as a warning, then ends.
    EXPECT_EQ(warnings, std::vector<std::string>{"broken handler"});
}

TEST_F(PainterTest, DroppingTheScreenBitmapStopsThePainterPlayingIntoIt) {
    Build(4, 2, ThreeFrames, 0);
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    ASSERT_EQ(image->PainterCount(), 1);
    image->SetWidth(6); // drops the screen bitmap
    EXPECT_EQ(image->ScreenBitmapCache(), nullptr);
    ASSERT_TRUE(ServeUntil([&] { return image->PainterCount() == 0; }));
    EXPECT_EQ(image->CurrentPainter(), nullptr);
}

TEST_F(PainterTest, APainterThatCannotBeBuiltIsNeverTheCurrentOne) {
    // Two frames with disposal 2 and no loop count. The flags below omit dfThreaded, so play runs
    // inside Draw.
    Build(4, 2, {{0, 0, 4, 2, 1, 0, 2}, {0, 0, 4, 2, 2, 0, 2}});
    image->DrawFlags = dfAnimate | dfPaintDirect;
    // Its compose bitmap would be wider than any bitmap may be.
    EXPECT_THROW(image->Draw(canvasBitmap.Canvas(), Rect(0, 0, TBitmapLimits::MaxDimension + 1, 2)),
                 EOutOfResources);
    EXPECT_EQ(image->CurrentPainter(), nullptr);
    EXPECT_EQ(image->PainterCount(), 0);
    // After the failure, a plain draw still plays both frames.
    image->StopAndWait();
    image->Draw(canvasBitmap.Canvas(), Rect(0, 0, 4, 2));
    EXPECT_EQ(painted, (std::vector<int>{0, 1}));
}

TEST_F(PainterTest, CheckCanvasStopsWhenTheTargetWasFreedWithoutTouchingIt) {
    Build(4, 2, {{0, 0, 4, 2, 1, 0, 2}, {0, 0, 4, 2, 2, 0, 2}, {0, 0, 4, 2, 3, 0, 2}});
    auto target = std::make_unique<TBitmap>(4, 2, TPixelFormat::pf24bit);
    // The target bitmap is freed from inside the handler, right after frame 0 is painted.
    image->OnFramePainted = [&](void* sender) {
        painted.push_back(static_cast<TGIFPainter*>(sender)->FrameIndex);
        target.reset();
    };
    // With dfCheckCanvas, the painter notices the freed target and stops after frame 0.
    image->DrawFlags = dfAnimate | dfPaintDirect | dfCheckCanvas;
    image->Draw(target->Canvas(), Rect(0, 0, 4, 2));
    EXPECT_EQ(painted, std::vector<int>{0});
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(image->CurrentPainter(), nullptr);
}

// Run under AddressSanitizer and ThreadSanitizer by `make test-sanitize`.
TEST(PainterStressTest, ImagesDrawnResetAndDestroyedWhilePaintersRun) {
    // The real clock is used, so painters actually wait.
    SetPainterClock(nullptr);
    std::vector<std::unique_ptr<TGIFImage>> images;
    std::vector<std::unique_ptr<TBitmap>> canvases;
    for (int i = 0; i < 50; ++i) {
        auto gif = std::make_unique<TGIFImage>();
        gif->ScreenHeader().ScreenDescriptor.ScreenWidth = 16;
        gif->ScreenHeader().ScreenDescriptor.ScreenHeight = 16;
        gif->GlobalMap().AppendColor(clBlack);
        gif->GlobalMap().AppendColor(clWhite);
        for (int f = 0; f < 4; ++f) {
            auto frame = std::make_unique<TGIFSubImage>(gif.get());
            frame->Reposition(f, f, 8, 8);
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
            // Frame 0 waits 3, the others 1. Disposal cycles through 1, 2 and 3.
            control->SetDelayTime(uint16_t(f == 0 ? 3 : 1));
            control->SetDisposalMethod(1 + f % 3);
            frame->ExtensionItems().AddItem(std::move(control));
            gif->AddFrame(std::move(frame));
        }
        gif->OnFramePainted = [](void*) {};
        // Every fifth image paints directly.
        if (i % 5 == 0) gif->DrawFlags |= dfPaintDirect;
        canvases.push_back(std::make_unique<TBitmap>(32, 32, TPixelFormat::pf24bit));
        gif->Draw(canvases.back()->Canvas(), Rect(0, 0, 32, 32));
        images.push_back(std::move(gif));
    }
    for (int round = 0; round < 10; ++round) CheckSynchronize(2);
    // Reset on every third image from 0 must leave it with no painter at once.
    for (int i = 0; i < 50; i += 3) {
        images[size_t(i)]->Reset();
        EXPECT_EQ(images[size_t(i)]->PainterCount(), 0);
    }
    // Images 1, 4, 7 and so on are destroyed with painters possibly still running. The rest go in
    // clear() below.
    for (int i = 1; i < 50; i += 3) images[size_t(i)].reset();
    for (int round = 0; round < 5; ++round) CheckSynchronize(2);
    images.clear();
}

} // namespace
} // namespace zapic
