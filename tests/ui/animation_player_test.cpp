// The one player, run once over an animation of each format (GIF, WebP, APNG) opened through
// the one road: the composed frames shown in a picture control, the waits planned from the
// frames' delays, loops, pause, steps both ways, speed and restart.
#include <gtest/gtest.h>

#include <vector>

#include "formats/open_picture.h"
#include "platform/bitmap.h"
#include "tests/support/animation_files.h"
#include "ui/animation_player.h"
#include "ui/image_control.h"

namespace zapic {
namespace {

using test::TAnimationFormat;

// Frame i of the test animation fills its 4 x 2 canvas with Colours[i].
const uint32_t Colours[] = {0xC80000, 0x00C800, 0x0000C8};

TColor Colour(int frame) {
    const uint32_t c = Colours[frame];
    return RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
}

class OnePlayer : public ::testing::TestWithParam<TAnimationFormat> {
protected:
    // Delays 100, 10 and 500 ms: played as 100, 30 (the least a frame plays) and 500.
    void Attach(int loops) {
        const std::vector<uint8_t> file = test::AnimationFile(GetParam(), 4, 2, {Colours[0], Colours[1], Colours[2]},
                                                              {100, 10, 500}, loops);
        TOpenedPicture opened =
            OpenPictureBytes(TPixelBlock(file.begin(), file.end()), "anim" + test::Extension(GetParam()));
        ASSERT_TRUE(opened.Animation);
        ASSERT_EQ(opened.Animation->FrameCount(), 3);
        image.ShowStill(std::move(opened.Still));
        player.AttachAnimation(std::move(opened.Animation), image);
        ASSERT_TRUE(player.Attached());
    }
    TColor Shown() { return image.Picture().Graphic()->AsBitmap()->PixelColor(1, 1); }
    TImage image;
    TAnimationPlayer player;
};

TEST_P(OnePlayer, PlaysItsLoopsWithTheWaitsItsDelaysAndSpeedAsk) {
    Attach(2);
    EXPECT_EQ(Shown(), Colour(0));
    EXPECT_EQ(player.PlannedWaitMs(), 100);
    EXPECT_EQ(player.LoopCount(), 2);
    EXPECT_EQ(player.Facts(1).DelayMs, 10);
    EXPECT_EQ(player.Facts(1).Area, QRect(0, 0, 4, 2));
    const TGraphic* shown = image.Picture().Graphic();

    player.FrameDue();
    EXPECT_EQ(Shown(), Colour(1));
    EXPECT_EQ(player.PlannedWaitMs(), 30);
    player.SetSpeedPercent(200);
    EXPECT_EQ(player.PlannedWaitMs(), 15) << "a new speed plans the wait under way again";
    player.FrameDue();
    EXPECT_EQ(player.PlannedWaitMs(), 250);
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
    EXPECT_EQ(Shown(), Colour(2));
    EXPECT_EQ(player.PlannedWaitMs(), -1);

    player.Restart();
    EXPECT_FALSE(player.Finished());
    EXPECT_EQ(player.Loop(), 1);
    EXPECT_EQ(Shown(), Colour(0));
    EXPECT_EQ(player.PlannedWaitMs(), 100);
    EXPECT_EQ(image.Picture().Graphic(), shown) << "every frame goes into the same bitmap";
    EXPECT_TRUE(player.Attached());

    image.Picture().SetGraphic(nullptr);
    EXPECT_FALSE(player.Attached()) << "another picture ends the play";
}

TEST_P(OnePlayer, PausedEachStepMovesExactlyOneFrameEitherWay) {
    Attach(0);
    player.SetPaused(true);
    EXPECT_EQ(player.PlannedWaitMs(), -1);
    // Five steps back from the first frame, as fast as keys repeat: each lands one frame back.
    const int expected[] = {2, 1, 0, 2, 1};
    for (int step : expected) {
        player.StepFrame(-1);
        EXPECT_EQ(player.CurrentFrame(), step);
        EXPECT_EQ(Shown(), Colour(step));
    }
    player.StepFrame(+1);
    player.StepFrame(+1);
    EXPECT_EQ(player.CurrentFrame(), 0) << "on into the next loop: an endless animation never finishes";
    EXPECT_FALSE(player.Finished());
    player.ShowFrame(1);
    EXPECT_EQ(Shown(), Colour(1));
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(player.PlannedWaitMs(), -1);
    player.SetPaused(false);
    EXPECT_EQ(player.PlannedWaitMs(), 30);
}

TEST_P(OnePlayer, TheTimelinesSmallPicturesAreTheComposedFrames) {
    Attach(0);
    for (int i = 0; i < 3; ++i) {
        const QImage small = player.Thumbnail(i, QSize(8, 8));
        ASSERT_EQ(small.size(), QSize(8, 4)) << i;
        EXPECT_EQ(small.pixelColor(4, 2), QColor(Colours[i] >> 16, (Colours[i] >> 8) & 0xFF, Colours[i] & 0xFF)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, OnePlayer,
                         ::testing::Values(TAnimationFormat::GIF, TAnimationFormat::WebP, TAnimationFormat::APNG),
                         [](const auto& info) { return std::string(test::FormatLabel(info.param)); });

} // namespace
} // namespace zapic
