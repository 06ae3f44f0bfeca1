// What a newly opened picture starts from: its top left in view, and an unsaved scan offered
// for saving before anything replaces it.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

#include "mainwindow/main_form.h"
#include "platform/stream.h"
#include "tests/support/file_opens.h"
#include "ui/preload_cache.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

// Gives each test a fresh temporary folder; `path` turns a bare file name into a full path inside
// that folder.
class OpenPictureTest : public ::testing::Test {
protected:
    // Stops a test at once when the temporary folder could not be made, so no picture is written
    // anywhere else.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// All three pictures are larger than the window, so the scroll box can scroll both ways. Each open
// is checked by first scrolling to the bottom right and then expecting both bars back at 0.
TEST_F(OpenPictureTest, ANewPictureStartsAtItsTopLeft) {
    test::WriteJPEG(path("a.jpg"), 1600, 1200);
    test::WriteJPEG(path("b.jpg"), 1500, 1100);
    test::WriteJPEG(path("c.jpg"), 1400, 1000);
    test::Program p;
    p.form().show();
    p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    QScrollBar& across = *p.form().ScrollBox1->horizontalScrollBar();
    QScrollBar& down = *p.form().ScrollBox1->verticalScrollBar();
    // Pending events are handled first so the scroll box has laid out the picture just opened and
    // its maxima are current. The asserts make the test fail, rather than pass without checking
    // anything, when a picture fits the window.
    auto scrollToEnd = [&] {
        QCoreApplication::processEvents();
        ASSERT_GT(across.maximum(), 0);
        ASSERT_GT(down.maximum(), 0);
        across.setValue(across.maximum());
        down.setValue(down.maximum());
    };

    // The first picture is scrolled to its end only so that the next open has a nonzero position
    // to reset.
    p.form().RzFileListBox1->SetItemIndex(0);
    scrollToEnd();
    p.form().RzFileListBox1->SetItemIndex(1); // from the file list
    QCoreApplication::processEvents();
    EXPECT_EQ(across.value(), 0);
    EXPECT_EQ(down.value(), 0);

    scrollToEnd();
    // Here the picture arrives by drop rather than from the list, so the reset must not depend on
    // the list selection changing.
    p.form().FileDrag1->HandleDrop({path("c.jpg")}); // dropped
    QCoreApplication::processEvents();
    EXPECT_EQ(across.value(), 0);
    EXPECT_EQ(down.value(), 0);
    p.form().hide();
}

// Runs twice: answering No gives no save dialog, answering Yes gives exactly one. Either way the
// dropped 40 × 30 picture replaces the scan, even though the queued save answer cancels the
// dialog.
TEST_F(OpenPictureTest, ADropOverAnUnsavedScanAsksFirst) {
    test::WriteJPEG(path("dropped.jpg"), 40, 30);
    struct Case {
        TModalResult answer;
        size_t saveDialogs;
    };
    // Each case builds its own Program, so answers queued and records kept in one case cannot
    // reach the other.
    for (const Case c : {Case{mrNo, 0u}, Case{mrYes, 1u}}) {
        test::Program p;
        p.form().ImageUnsaved = true;
        p.services.MessageAnswers.push_back(c.answer);
        p.services.SaveAnswers.push_back(std::nullopt); // the save dialog, when it comes, is cancelled
        p.form().FileDrag1->HandleDrop({path("dropped.jpg")});
        ASSERT_EQ(p.services.Messages.size(), 1u);
        // The question must be the form's language text number 2 and must offer exactly the Yes
        // and No buttons.
        EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(2));
        EXPECT_EQ(p.services.Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(p.services.SaveRequests.size(), c.saveDialogs);
        // A width of 40 proves the dropped picture was loaded, so a cancelled save did not stop
        // the replacement.
        EXPECT_EQ(p.form().NaturalWidth, 40);
        EXPECT_FALSE(p.form().ImageUnsaved);
    }
}

// `test::OpensOf` counts how often the named file is opened while its lambda runs. The test
// expects one open for a JPEG, a GIF and a PNG, both at startup and when chosen from the list.
TEST_F(OpenPictureTest, AShownFileIsOpenedOnce) {
    // A photo large enough to be painted first from a quick decode, an animation, a still.
    test::WriteJPEG(path("photo.jpg"), 1600, 1200);
    // Copies the fixture files into the temporary folder so the folder holds all three kinds of
    // file.
    const std::vector<uint8_t> gif = ReadWholeFile(ZAPIC_TEST_DATA "/anim_two_frames.gif");
    WriteWholeFile(QFile::encodeName(path("anim.gif")).toStdString(), gif.data(), gif.size());
    const std::vector<uint8_t> png = ReadWholeFile(ZAPIC_TEST_DATA "/alpha_12x8.png");
    WriteWholeFile(QFile::encodeName(path("still.png")).toStdString(), png.data(), png.size());
    for (const char* name : {"photo.jpg", "anim.gif", "still.png"}) {
        SCOPED_TRACE(name);
        // The encoded name is the form in which `OpensOf` identifies the file.
        const std::string file = QFile::encodeName(path(name)).toStdString();
        // Named on the command line, shown and painted.
        EXPECT_EQ(test::OpensOf(file, [&] {
                      test::Program p(TStartup{QString(), path(name)});
                      p.form().show();
                      p.form().repaint();
                      QCoreApplication::processEvents();
                      // Waiting inside the lambda makes any background preload finish within the
                      // count, so a second read by the preloader would show up.
                      p.form().Preloads().WaitIdle();
                  }),
                  1);
        // Chosen in the file list.
        test::Program p;
        p.form().show();
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
        QCoreApplication::processEvents();
        // Waiting here, before the counted lambda, leaves opens made while the folder was listed
        // and preloaded outside the count.
        p.form().Preloads().WaitIdle();
        const int index = int(p.form().RzFileListBox1->Items().indexOf(QString::fromLatin1(name)));
        ASSERT_GE(index, 0);
        EXPECT_EQ(test::OpensOf(file, [&] {
                      p.form().RzFileListBox1->SetItemIndex(index);
                      p.form().repaint();
                      QCoreApplication::processEvents();
                      p.form().Preloads().WaitIdle();
                  }),
                  1);
        // No message box may have appeared while opening any of the three files.
        EXPECT_TRUE(p.services.Messages.empty());
        p.form().hide();
    }
}

} // namespace
} // namespace zapic
