// What a newly opened picture starts from: its top left in view, and an unsaved scan offered
// for saving before anything replaces it.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "mainwindow/main_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

class OpenPictureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(OpenPictureTest, ANewPictureStartsAtItsTopLeft) {
    test::WriteJPEG(path("a.jpg"), 1600, 1200);
    test::WriteJPEG(path("b.jpg"), 1500, 1100);
    test::WriteJPEG(path("c.jpg"), 1400, 1000);
    test::Program p;
    p.form().show();
    p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    QScrollBar& across = *p.form().ScrollBox1->horizontalScrollBar();
    QScrollBar& down = *p.form().ScrollBox1->verticalScrollBar();
    auto scrollToEnd = [&] {
        QCoreApplication::processEvents();
        ASSERT_GT(across.maximum(), 0);
        ASSERT_GT(down.maximum(), 0);
        across.setValue(across.maximum());
        down.setValue(down.maximum());
    };

    p.form().RzFileListBox1->SetItemIndex(0);
    scrollToEnd();
    p.form().RzFileListBox1->SetItemIndex(1); // from the file list
    QCoreApplication::processEvents();
    EXPECT_EQ(across.value(), 0);
    EXPECT_EQ(down.value(), 0);

    scrollToEnd();
    p.form().FileDrag1->HandleDrop({path("c.jpg")}); // dropped
    QCoreApplication::processEvents();
    EXPECT_EQ(across.value(), 0);
    EXPECT_EQ(down.value(), 0);
    p.form().hide();
}

TEST_F(OpenPictureTest, ADropOverAnUnsavedScanAsksFirst) {
    test::WriteJPEG(path("dropped.jpg"), 40, 30);
    struct Case {
        TModalResult answer;
        size_t saveDialogs;
    };
    for (const Case c : {Case{mrNo, 0u}, Case{mrYes, 1u}}) {
        test::Program p;
        p.form().ImageUnsaved = true;
        p.services.MessageAnswers.push_back(c.answer);
        p.services.SaveAnswers.push_back(std::nullopt); // the save dialog, when it comes, is cancelled
        p.form().FileDrag1->HandleDrop({path("dropped.jpg")});
        ASSERT_EQ(p.services.Messages.size(), 1u);
        EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(2));
        EXPECT_EQ(p.services.Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(p.services.SaveRequests.size(), c.saveDialogs);
        EXPECT_EQ(p.form().NaturalWidth, 40);
        EXPECT_FALSE(p.form().ImageUnsaved);
    }
}

} // namespace
} // namespace zapic
