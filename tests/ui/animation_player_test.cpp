// Playing an animation of the true-colour formats into a picture control: its composed
// canvases, the waits planned from its delays, loops, pause, steps, speed and restart.
#include <gtest/gtest.h>

#include <vector>

#include "platform/animation.h"
#include "platform/bitmap.h"
#include "ui/animation_player.h"
#include "ui/image_control.h"

namespace zapic {
namespace {

// Three 2 x 1 canvases, canvas i all in Colours[i], opaque.
const TColor Colours[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};

class FakeAnimation : public TAnimation {
public:
    FakeAnimation(std::vector<int> delays, int loops) : loops_(loops) {
        for (size_t i = 0; i < delays.size(); ++i) {
            TAnimationFrame frame;
            frame.DelayMs = delays[i];
            frame.Area = Rect(0, 0, 2, 1);
            frame.Disposal = TFrameDisposal::fdBackground;
            frames_.push_back(frame);
        }
        canvas_.SetAlphaFormat(TAlphaFormat::afDefined);
    }
    const char* FormatName() const override { return "Fake"; }
    int Width() const override { return 2; }
    int Height() const override { return 1; }
    int LoopCount() const override { return loops_; }
    int FrameCount() const override { return int(frames_.size()); }
    const TAnimationFrame& Frame(int index) const override { return frames_.at(size_t(index)); }
    const TBitmap& Composed(int index) override {
        ++composed;
        const TColor c = Colours[index % 3];
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = canvas_.ScanLine(0) + 4 * x;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c), p[3] = 255;
        }
        canvas_.NotifyChanged();
        return canvas_;
    }
    int composed = 0;

private:
    int loops_;
    std::vector<TAnimationFrame> frames_;
    TBitmap canvas_{2, 1, TPixelFormat::pf32bit};
};

class AnimationPlayback : public ::testing::Test {
protected:
    TColor Shown() { return image.Picture().Bitmap().PixelColor(1, 0); }
    TImage image;
    TAnimationPlayer player;
};

TEST_F(AnimationPlayback, PlaysItsLoopsWithTheWaitsItsDelaysAndSpeedAsk) {
    auto owned = std::make_unique<FakeAnimation>(std::vector<int>{0, 10, 50}, 2);
    player.AttachAnimation(std::move(owned), image);
    ASSERT_TRUE(player.Attached());
    EXPECT_FALSE(player.IsGIF());
    EXPECT_EQ(Shown(), Colours[0]);
    EXPECT_EQ(player.PlannedWaitMs(), 100);
    EXPECT_EQ(player.Facts(1).DelayMs, 10);
    EXPECT_EQ(player.Facts(1).Disposal, 2);

    player.FrameDue();
    EXPECT_EQ(Shown(), Colours[1]);
    EXPECT_EQ(player.PlannedWaitMs(), 30);
    player.SetSpeedPercent(200);
    EXPECT_EQ(player.PlannedWaitMs(), 15) << "a new speed plans the wait under way again";
    player.FrameDue();
    EXPECT_EQ(player.PlannedWaitMs(), 25);
    player.SetSpeedPercent(1000);
    EXPECT_EQ(player.SpeedPercent(), TAnimationPlayer::MaxSpeed);
    player.SpeedStep(-1);
    EXPECT_EQ(player.SpeedPercent(), 300);
    player.SetSpeedPercent(100);

    player.FrameDue(); // the second loop
    EXPECT_EQ(player.Loop(), 2);
    EXPECT_EQ(player.CurrentFrame(), 0);
    player.FrameDue();
    player.FrameDue();
    EXPECT_FALSE(player.Finished());
    player.FrameDue();
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(player.CurrentFrame(), 2);
    EXPECT_EQ(Shown(), Colours[2]);
    EXPECT_EQ(player.PlannedWaitMs(), -1);

    player.Restart();
    EXPECT_FALSE(player.Finished());
    EXPECT_EQ(player.Loop(), 1);
    EXPECT_EQ(Shown(), Colours[0]);
    EXPECT_EQ(player.PlannedWaitMs(), 100);
    EXPECT_TRUE(player.Attached()) << "each frame goes into the same bitmap";

    image.Picture().SetGraphic(nullptr);
    EXPECT_FALSE(player.Attached()) << "another picture ends the play";
}

TEST_F(AnimationPlayback, PausedItStepsBothWaysAndPlansNoWait) {
    player.AttachAnimation(std::make_unique<FakeAnimation>(std::vector<int>{40, 40, 40}, 0), image);
    player.SetPaused(true);
    EXPECT_EQ(player.PlannedWaitMs(), -1);
    player.StepFrame(-1);
    EXPECT_EQ(player.CurrentFrame(), 2);
    EXPECT_EQ(Shown(), Colours[2]);
    player.StepFrame(+1); // on into the next loop: an endless animation never finishes
    EXPECT_EQ(player.CurrentFrame(), 0);
    EXPECT_EQ(player.Loop(), 2);
    EXPECT_FALSE(player.Finished());
    player.ShowFrame(1);
    EXPECT_EQ(Shown(), Colours[1]);
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(player.PlannedWaitMs(), -1);
    player.SetPaused(false);
    EXPECT_EQ(player.PlannedWaitMs(), 40);
}

} // namespace
} // namespace zapic
