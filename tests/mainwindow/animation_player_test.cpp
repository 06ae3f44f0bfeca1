// Animated GIFs chosen in the file list: the "Play animations" option, the player built with
// the first animation, and the player bar's and keys' pause, frame steps, speed, restart and
// timeline in the window. Frames are moved on by calling the player's timer tick, so the tests
// see exactly the waits it plans.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <vector>

#include "config/setup_form.h"
#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/animation_player.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/player_bar.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

// One colour per frame index; WriteGIF puts them into the global map in this order, so the pixel
// index i shows Colours[i].
const TColor Colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};

// Full-screen 4 x 2 frames, frame i all in Colours[i], with the given delays (hundredths).
void WriteGIF(const QString& path, const std::vector<int>& delays, int loopCount) {
    // Each frame is filled with its own index, so at most four frames can be written. The loop
    // extension goes only on the first frame, and every frame gets a control extension with its
    // delay and disposal method 1, which the timeline shows as "keep".
    TGIFImage image;
    image.ScreenHeader().ScreenDescriptor.ScreenWidth = 4;
    image.ScreenHeader().ScreenDescriptor.ScreenHeight = 2;
    for (TColor c : Colours) image.GlobalMap().AppendColor(c);
    for (size_t i = 0; i < delays.size(); ++i) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->Reposition(0, 0, 4, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) frame->RowAt(y)[x] = uint8_t(i);
        if (i == 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->LoopCount = uint16_t(loopCount);
            frame->ExtensionItems().AddItem(std::move(loop));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetDelayTime(uint16_t(delays[i]));
        control->SetDisposalMethod(1);
        frame->ExtensionItems().AddItem(std::move(control));
        image.AddFrame(std::move(frame));
    }
    // The path is converted to the local 8-bit encoding because SaveToFile takes a std::string.
    image.SaveToFile(QFile::encodeName(path).toStdString());
}

// Each test writes its GIFs into a temporary folder, then calls open. open builds a fresh Program,
// sets the option, shows and activates the main window, points the directory list at the folder
// and selects the named file, which loads it.
class AnimationPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    TMainForm& form() { return program->form(); }
    TAnimationPlayer& player() { return *form().Player1; }
    void open(const char* name, bool playAnimations = true) {
        program = std::make_unique<test::Program>();
        // The option is set before any file is chosen, because it decides whether a player is
        // built for the file.
        program->windows->Forms().SetupForm->PlayAnimationsBox->setChecked(playAnimations);
        form().show();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        form().RzDirectoryListBox1->SetDirectory(dir.path());
        // indexOf gives -1 for a name that is not in the list, so the assertion stops here.
        const int index = int(form().RzFileListBox1->Items().indexOf(QString::fromLatin1(name)));
        ASSERT_GE(index, 0);
        form().RzFileListBox1->SetItemIndex(index);
    }
    // The frame timer's ticks, as many as it takes to reach `frame`, at most `limit`.
    bool TickTo(int frame, int limit = 20) {
        // FrameDue is called directly instead of waiting on the timer; the loop stops as soon as
        // the frame is reached, and limit ends it if that frame never comes.
        for (int i = 0; i < limit && player().CurrentFrame() != frame; ++i) player().FrameDue();
        return player().CurrentFrame() == frame;
    }
    TColor ShownColour() {
        const TGraphic* shown = form().Image1->Picture().Graphic();
        const TBitmap* bitmap = shown ? shown->AsBitmap() : nullptr;
        // Every frame is a single colour, so pixel (1, 1) tells which frame is shown; with no
        // graphic or no bitmap the result is clNone.
        return bitmap ? bitmap->PixelColor(1, 1) : clNone;
    }
    // Keys go to ScrollBox1, where the player's keys are handled.
    void key(Qt::Key k) { QTest::keyClick(form().ScrollBox1, k); }

    QTemporaryDir dir;
    std::unique_ptr<test::Program> program;
};

TEST_F(AnimationPlayerTest, PlayAnimationsOnPlaysTheChosenGIFOffShowsItsFirstFrame) {
    WriteGIF(dir.filePath("anim.gif"), {10, 10, 10}, 0);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        open("anim.gif", on);
        EXPECT_TRUE(program->services.Messages.empty());
        EXPECT_EQ(form().NaturalWidth, 4);
        EXPECT_EQ(form().NaturalHeight, 2);
        if (on) {
            ASSERT_NE(form().Player1, nullptr);
            EXPECT_TRUE(player().Attached());
            EXPECT_FALSE(form().PlayerBar1->isHidden());
            EXPECT_EQ(player().FrameCount(), 3);
            // This waits on the real timer: three frames of 100 ms reach the last one well within
            // 5 s.
            ASSERT_TRUE(QTest::qWaitFor([&] { return player().CurrentFrame() == 2; }, 5000)) << "it plays by itself";
            EXPECT_EQ(ShownColour(), Colours[2]);
            EXPECT_EQ(form().PlayerBar1->FrameLabel->text(), QStringLiteral("Frame 3 / 3"));
        } else {
            EXPECT_EQ(ShownColour(), Colours[0]);
            EXPECT_EQ(form().Player1, nullptr) << "nothing plays, so no player is built";
            EXPECT_EQ(form().PlayerBar1, nullptr);
        }
        // The program is destroyed before the next round, so the next open starts with nothing
        // built.
        program.reset();
    }
}

TEST_F(AnimationPlayerTest, ThePlayerIsBuiltWithTheFirstAnimationAndItsKeysWaitForIt) {
    WriteGIF(dir.filePath("a_still.gif"), {10}, 0);
    WriteGIF(dir.filePath("b_anim.gif"), {10, 10, 10}, 0);
    open("a_still.gif");
    EXPECT_EQ(form().Player1, nullptr);
    EXPECT_EQ(form().Timeline1, nullptr);
    for (Qt::Key k : {Qt::Key_K, Qt::Key_Period, Qt::Key_Comma, Qt::Key_BracketLeft, Qt::Key_BracketRight}) key(k);
    // Called twice, this enters full screen and leaves it again, which must build no player
    // either.
    form().SpeedButton2Click(nullptr);
    form().SpeedButton2Click(nullptr);
    EXPECT_EQ(form().Player1, nullptr) << "keys and full screen build nothing";
    EXPECT_TRUE(program->services.Messages.empty());

    key(Qt::Key_Right);
    ASSERT_NE(form().Player1, nullptr);
    EXPECT_TRUE(player().Attached());
    EXPECT_FALSE(form().PlayerBar1->isHidden());
    EXPECT_EQ(form().PlayerBar1->parentWidget(), form().Panel6);
    key(Qt::Key_K);
    EXPECT_TRUE(player().Paused());

    key(Qt::Key_Left);
    // Going back to the still image detaches the player and hides the bar, but Player1 stays
    // built.
    EXPECT_FALSE(player().Attached());
    EXPECT_TRUE(form().PlayerBar1->isHidden());
}

TEST_F(AnimationPlayerTest, SpeedPauseAndFrameStepsDriveThePlayer) {
    WriteGIF(dir.filePath("anim.gif"), {10, 2, 50}, 0);
    open("anim.gif");
    ASSERT_TRUE(player().Attached());
    // A GIF plays at the pace it states: 10 hundredths are 100 ms; 2 plays as the least, 30.
    EXPECT_EQ(player().PlannedWaitMs(), 100);
    // Twice faster: 150 %, then 200 %.
    form().PlayerBar1->FasterButton->click();
    form().PlayerBar1->FasterButton->click();
    EXPECT_EQ(player().SpeedPercent(), 200);
    EXPECT_EQ(form().PlayerBar1->SpeedResetButton->text(), QStringLiteral("200 %"));
    std::vector<int> waits;
    for (int i = 0; i < 3; ++i) {
        waits.push_back(player().PlannedWaitMs());
        player().FrameDue();
    }
    // The 30 ms least applies before the speed does: delays 10, 2 and 50 become 100, 30 and 500
    // ms, which halve at 200 % to 50, 15 and 250.
    EXPECT_EQ(waits, (std::vector<int>{50, 15, 250}));

    key(Qt::Key_K);
    EXPECT_TRUE(player().Paused());
    // A paused player plans no wait, which it reports as -1.
    EXPECT_EQ(player().PlannedWaitMs(), -1);
    const int held = player().CurrentFrame();
    EXPECT_EQ(ShownColour(), Colours[held]);
    EXPECT_TRUE(form().PlayerBar1->NextFrameButton->isEnabled());

    key(Qt::Key_Period);
    // The period key steps forward with wraparound, so from frame 2 it goes to frame 0; the comma
    // key steps back and the player stays paused.
    const int next = (held + 1) % 3;
    EXPECT_EQ(player().CurrentFrame(), next);
    EXPECT_EQ(ShownColour(), Colours[next]);
    key(Qt::Key_Comma);
    EXPECT_EQ(player().CurrentFrame(), held);
    EXPECT_EQ(ShownColour(), Colours[held]);
    EXPECT_TRUE(player().Paused());

    // Back to normal speed and playing on.
    form().PlayerBar1->SpeedResetButton->click();
    key(Qt::Key_P);
    EXPECT_FALSE(player().Paused());
    const int expected[] = {100, 30, 500};
    // After the speed is reset and P is pressed, the wait is the held frame's normal-speed wait.
    EXPECT_EQ(player().PlannedWaitMs(), expected[held]);
}

TEST_F(AnimationPlayerTest, AFinishedAnimationRestartsFromItsFirstLoop) {
    WriteGIF(dir.filePath("twice.gif"), {5, 5, 5}, 2);
    open("twice.gif");
    TPlayerBar& bar = *form().PlayerBar1;
    // With a loop count of 2, ten ticks are more than the six frame steps of two passes.
    for (int i = 0; i < 10 && !player().Finished(); ++i) player().FrameDue();
    ASSERT_TRUE(player().Finished());
    EXPECT_EQ(player().Loop(), 2);
    EXPECT_EQ(player().CurrentFrame(), 2);
    EXPECT_EQ(ShownColour(), Colours[2]);
    // startsWith is used because the finished label may carry more text after the count.
    EXPECT_TRUE(bar.LoopLabel->text().startsWith(QStringLiteral("Loop 2 / 2")));
    EXPECT_TRUE(bar.RestartButton->isEnabled());

    // Restart is enabled only once playback has finished; it returns to loop 1, and the real timer
    // then plays both loops again.
    bar.RestartButton->click();
    EXPECT_FALSE(player().Finished());
    EXPECT_EQ(player().Loop(), 1);
    EXPECT_EQ(bar.LoopLabel->text(), QStringLiteral("Loop 1 / 2"));
    EXPECT_FALSE(bar.RestartButton->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player().Finished(); }, 5000)) << "two loops of 50 ms frames";
    EXPECT_EQ(player().Loop(), 2);
}

TEST_F(AnimationPlayerTest, ChoosingAFrameInTheTimelinePausesOnItsComposedScreen) {
    WriteGIF(dir.filePath("anim.gif"), {10, 10, 10, 10}, 0);
    open("anim.gif");
    form().PlayerBar1->TimelineButton->click();
    QTreeWidget* timeline = form().findChild<QTreeWidget*>(QStringLiteral("TimelinePanel"));
    ASSERT_NE(timeline, nullptr);
    ASSERT_FALSE(timeline->isHidden());
    ASSERT_EQ(timeline->topLevelItemCount(), 4);
    QTreeWidgetItem* second = timeline->topLevelItem(1);
    // The columns are read as follows: the delay of 10 hundredths shows as 100 ms, then the
    // disposal, an offset of "0, 0", a size of "4 x 2", and a thumbnail icon.
    EXPECT_EQ(second->text(1), QStringLiteral("100"));
    EXPECT_EQ(second->text(2), QStringLiteral("keep"));
    EXPECT_EQ(second->text(3), QStringLiteral("none"));
    EXPECT_EQ(second->text(4), QStringLiteral("0, 0"));
    EXPECT_EQ(second->text(5), QStringLiteral("4 x 2"));
    EXPECT_FALSE(second->icon(0).isNull());

    // Playback is moved to the last frame first, so choosing frame 1 is a real jump backwards.
    ASSERT_TRUE(TickTo(3));
    timeline->setCurrentItem(second);
    // Choosing a row pauses the player and shows that frame's composed screen.
    EXPECT_TRUE(player().Paused());
    EXPECT_EQ(player().CurrentFrame(), 1);
    EXPECT_EQ(ShownColour(), Colours[1]);
    timeline->setCurrentItem(timeline->topLevelItem(3));
    EXPECT_EQ(player().CurrentFrame(), 3);
    EXPECT_EQ(ShownColour(), Colours[3]);
}

TEST_F(AnimationPlayerTest, InFullScreenTheBarComesOnlyToTheMouseAtTheBottomEdge) {
    WriteGIF(dir.filePath("anim.gif"), {10, 10}, 0);
    open("anim.gif");
    TPlayerBar& bar = *form().PlayerBar1;
    form().SpeedButton2Click(nullptr);
    ASSERT_TRUE(form().FullScreen);
    EXPECT_TRUE(bar.isHidden());
    QWidget* pane = form().ScrollBox1->viewport();
    auto moveTo = [&](int y) {
        const QPointF at(pane->width() / 2, y);
        QMouseEvent move(QEvent::MouseMove, at, pane->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &move);
    };
    // A move 5 pixels above the viewport's bottom brings the bar up over the picture's bottom
    // edge, and a move at mid-height hides it again.
    moveTo(pane->height() - 5);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.geometry().bottom(), form().Panel6->height() - 1) << "over the picture's bottom edge";
    moveTo(pane->height() / 2);
    EXPECT_TRUE(bar.isHidden());

    // Leaving full screen shows the bar again in its normal place.
    form().SpeedButton2Click(nullptr);
    EXPECT_FALSE(bar.isHidden()) << "back under the pane";
}

} // namespace
} // namespace zapic
