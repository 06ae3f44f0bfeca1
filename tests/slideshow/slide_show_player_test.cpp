// Animated slides: a GIF and an APNG play through the player's frame timer; the player bar comes
// over the stage only at the bottom edge; the player's keys work where the show has no use for
// keys.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "config/setup_form.h"
#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "slideshow/slide_show_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "tests/platform/animation_fixtures.h"
#include "ui/animation_player.h"
#include "ui/directory_list_box.h"
#include "ui/image_control.h"
#include "ui/player_bar.h"

namespace zapic {
namespace {

// The same three colours in two forms: TColor values for GIF palettes and bitmap pixels, opaque
// ARGB words for APNG frames.
const TColor Colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
const uint32_t Argb[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};

// 40 x 20, frame i all in Colours[i], played `loops` times.
void WriteGIF(const QString& path, int loops) {
    TGIFImage image;
    image.ScreenHeader().ScreenDescriptor.ScreenWidth = 40;
    image.ScreenHeader().ScreenDescriptor.ScreenHeight = 20;
    for (TColor c : Colours) image.GlobalMap().AppendColor(c);
    // Each frame covers the whole 40 x 20 screen filled with palette index i, so frame i is all
    // Colours[i].
    for (int i = 0; i < 3; ++i) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->Reposition(0, 0, 40, 20);
        for (int y = 0; y < 20; ++y) std::fill_n(frame->RowAt(y), 40, uint8_t(i));
        // The loop extension goes on the first frame only; a count of 0 is used elsewhere for a
        // GIF that plays without end.
        if (i == 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->LoopCount = uint16_t(loops);
            frame->ExtensionItems().AddItem(std::move(loop));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        // Delays are in hundredths of a second, so 5 gives the 50 ms frames the player test
        // expects.
        control->SetDelayTime(5);
        control->SetDisposalMethod(1);
        frame->ExtensionItems().AddItem(std::move(control));
        image.AddFrame(std::move(frame));
    }
    image.SaveToFile(QFile::encodeName(path).toStdString());
}

// 40 x 20, frame i all in Argb[i], 30 ms each, forever.
void WriteAPNG(const QString& path) {
    std::vector<testing_util::TAPNGTestFrame> frames;
    for (uint32_t argb : Argb) {
        frames.push_back(testing_util::SolidFrame(0, 0, 40, 20, argb));
        // A delay of 3 / 100 s gives each frame 30 ms, which PlannedWaitMs reports.
        frames.back().delayNum = 3;
        frames.back().delayDen = 100;
    }
    const std::vector<uint8_t> bytes = testing_util::TAPNGBuilder(40, 20).Animation(frames, 0);
    WriteWholeFile(QFile::encodeName(path).toStdString(), bytes.data(), bytes.size());
}

class SlideShowPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.isValid());
        ASSERT_TRUE(programDir.isValid());
        QFile::copy(test::BinDir() + QStringLiteral("/liblangres.so"), programDir.filePath(QStringLiteral("liblangres.so")));
        p = std::make_unique<test::Program>(TStartup{programDir.path(), QString()});
    }
    void TearDown() override {
        if (form().isVisible()) form().close();
        // Ends the program inside TearDown, after the window is closed and before the fixture's
        // temporary folders are removed.
        p.reset();
    }
    TSlideShowForm& form() { return *p->windows->Forms().SlideShowForm; }
    TAnimationPlayer& player() { return *form().Player1; }
    TPlayerBar& bar() { return *form().PlayerBar1; }

    // A 30-second delay keeps an automatic show on its first slide for the length of a test; an
    // empty folder argument means the shared pictures folder.
    void start(bool automatic, bool playAnimations = true, const QString& folder = {}) {
        TSetupForm& setup = *p->windows->Forms().SetupForm;
        setup.Autoslide->setChecked(automatic);
        setup.SlideDelay->setValue(30);
        setup.PlayAnimationsBox->setChecked(playAnimations);
        p->form().RzDirectoryListBox1->SetDirectory(folder.isEmpty() ? pictures.path() : folder);
        p->form().SlideShow1Click(nullptr);
        // The first slide comes on the first tick; the control is hidden until then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form().Image1->isVisible(); }, 2000));
    }
    // Serves the frame timer until done() or 5 s.
    template <class F>
    bool ServeUntil(F done) {
        // qWaitFor keeps processing events, so the player's frame timer fires while it waits.
        return QTest::qWaitFor(done, 5000);
    }
    TColor StillColour() {
        const TGraphic* shown = form().Image1->Picture().Graphic();
        const TBitmap* still = shown ? shown->AsBitmap() : nullptr;
        // Reads the pixel at (20, 10), the middle of the 40 x 20 slides; clNone when no still
        // bitmap is on show.
        return still ? still->PixelColor(20, 10) : clNone;
    }

    QTemporaryDir pictures, programDir;
    std::unique_ptr<test::Program> p;
};

TEST_F(SlideShowPlayerTest, AnimatedSlidesPlayAndTheBarComesOnlyAtTheBottomEdge) {
    for (const char* name : {"anim.gif", "anim.png"}) {
        SCOPED_TRACE(name);
        // Each animation goes in its own subfolder, so the show holds one slide and the player
        // stays on it.
        const QString folder = pictures.filePath(QString::fromLatin1(name) + QStringLiteral(".d"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const bool isGIF = QString::fromLatin1(name).endsWith(QStringLiteral(".gif"));
        if (isGIF)
            WriteGIF(folder + QStringLiteral("/") + QString::fromLatin1(name), 2);
        else
            WriteAPNG(folder + QStringLiteral("/") + QString::fromLatin1(name));
        start(true, true, folder);
        ASSERT_NE(form().Player1, nullptr);
        ASSERT_TRUE(player().Attached());
        EXPECT_STREQ(player().Animation()->FormatName(), isGIF ? "GIF" : "APNG");
        EXPECT_EQ(player().FrameCount(), 3);
        if (isGIF) {
            // Two loops of 50 ms frames, then the last frame stays.
            ASSERT_TRUE(ServeUntil([&] { return player().Finished(); }));
            EXPECT_EQ(player().Loop(), 2);
            EXPECT_EQ(player().CurrentFrame(), 2);
            EXPECT_EQ(StillColour(), Colours[2]);
        } else {
            ASSERT_TRUE(ServeUntil([&] { return player().CurrentFrame() == 2; }));
            EXPECT_EQ(StillColour(), Colours[2]);
            // The APNG loops without end, so the test waits for frame 2 and checks the wait the
            // player plans for it.
            EXPECT_EQ(player().PlannedWaitMs(), 30);
        }

        EXPECT_TRUE(bar().isHidden());
        QTest::mouseMove(&form(), QPoint(500, 300));
        EXPECT_TRUE(bar().isHidden());
        // y = 760 is within the last rows of the 768-pixel stage; y = 300 is not, and leaves the
        // bar hidden.
        QTest::mouseMove(&form(), QPoint(500, 760));
        ASSERT_FALSE(bar().isHidden());
        EXPECT_EQ(bar().geometry().bottom(), form().height() - 1);
        EXPECT_EQ(bar().width(), form().width());
        // The label counts frames from 1, so current frame 2 reads "Frame 3 / 3".
        EXPECT_EQ(bar().FrameLabel->text(), QStringLiteral("Frame 3 / 3"));
        // A click on the bar works the bar and leaves the show running.
        QTest::mouseClick(bar().SlowerButton, Qt::LeftButton);
        // One press of the slower button takes the speed from 100 to 75 %.
        EXPECT_EQ(player().SpeedPercent(), 75);
        QTest::mouseClick(&bar(), Qt::LeftButton, Qt::NoModifier, QPoint(bar().width() - 2, 2));
        EXPECT_TRUE(form().isVisible());
        // Away from the edge, over the picture.
        QTest::mouseMove(form().Image1, form().Image1->rect().center());
        EXPECT_TRUE(bar().isHidden());
        // Puts the speed back to 100 % before the next pass of the loop.
        player().SetSpeedPercent(100);

        form().close();
        EXPECT_FALSE(player().Attached());
        EXPECT_TRUE(bar().isHidden());
    }
}

// With Play Animations off both slides show their first, red frame, and neither a player nor a
// player bar is ever built, even at the bottom edge.
TEST_F(SlideShowPlayerTest, WithPlayAnimationsOffAnimatedSlidesShowTheirFirstFrame) {
    WriteGIF(pictures.filePath(QStringLiteral("a.gif")), 0);
    WriteAPNG(pictures.filePath(QStringLiteral("b.png")));
    start(false, false);
    for (const char* counter : {"1 / 2", "2 / 2"}) {
        SCOPED_TRACE(counter);
        EXPECT_EQ(form().Label1->text(), QString::fromLatin1(counter));
        EXPECT_EQ(form().Player1, nullptr) << "nothing plays, so no player is built";
        EXPECT_EQ(StillColour(), Colours[0]);
        QTest::mouseMove(&form(), QPoint(500, 760));
        EXPECT_EQ(form().PlayerBar1, nullptr);
        QTest::keyClick(&form(), 'n');
    }
    EXPECT_FALSE(form().isVisible());
}

// The slides play in name order, a.png then b.gif. In the automatic show K pauses, period and
// comma step one frame forward and back round three frames, ] takes the speed to 150 % and two
// presses of [ bring it to 75 %, and P resumes, all while the counter stays at "1 / 2".
TEST_F(SlideShowPlayerTest, PlayerKeysWorkInTheAutomaticShowAndAdvanceTheManualOne) {
    WriteAPNG(pictures.filePath(QStringLiteral("a.png")));
    WriteGIF(pictures.filePath(QStringLiteral("b.gif")), 0);
    start(true);
    ASSERT_TRUE(player().Attached());
    QTest::keyClick(&form(), Qt::Key_K);
    EXPECT_TRUE(player().Paused());
    const int held = player().CurrentFrame();
    QTest::keyClick(&form(), Qt::Key_Period);
    EXPECT_EQ(player().CurrentFrame(), (held + 1) % 3);
    QTest::keyClick(&form(), Qt::Key_Comma);
    EXPECT_EQ(player().CurrentFrame(), held);
    QTest::keyClick(&form(), Qt::Key_BracketRight);
    EXPECT_EQ(player().SpeedPercent(), 150);
    QTest::keyClick(&form(), Qt::Key_BracketLeft);
    QTest::keyClick(&form(), Qt::Key_BracketLeft);
    EXPECT_EQ(player().SpeedPercent(), 75);
    QTest::keyClick(&form(), Qt::Key_P);
    EXPECT_FALSE(player().Paused());
    EXPECT_EQ(form().Label1->text(), QStringLiteral("1 / 2"));
    player().SetSpeedPercent(100);
    form().close();

    // Without "Run Automatically" every character key shows the next slide, K included; a
    // pause made on one slide does not carry over to the next.
    start(false);
    ASSERT_TRUE(player().Attached());
    // The pause set on the first slide must not carry over: after K moves to b.gif the player is
    // attached to the GIF and not paused.
    player().SetPaused(true);
    QTest::keyClick(&form(), Qt::Key_K);
    EXPECT_EQ(form().Label1->text(), QStringLiteral("2 / 2"));
    ASSERT_TRUE(player().Attached());
    EXPECT_STREQ(player().Animation()->FormatName(), "GIF");
    EXPECT_FALSE(player().Paused());
}

} // namespace
} // namespace zapic
