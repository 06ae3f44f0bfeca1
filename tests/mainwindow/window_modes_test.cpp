/*
 * Drives the main form through its window modes the way a user would: the full-screen button, the
 * pop-up menu entry, the Escape key and the action that hides the file-finder pane. Each test
 * builds its own program fixture and shows the form. It then checks the state these actions change
 * together: the form's full-screen flag, the action captions taken from the language texts,
 * whether the tool bar, status bar and pane are visible, and the window state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "mainwindow/main_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/image_control.h"

namespace zapic {
namespace {

TEST(WindowModesTest, FullScreenRoundTripRestoresSizePositionBarsAndCaptions) {
    test::Program p;
    TMainForm& form = p.form();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.resize(700, 500);
    form.move(40, 30);
    // Pending resize and move events are handled first, so the recorded size and position are what
    // the window really got, not what was asked for.
    QApplication::processEvents();
    const QSize size = form.size();
    const QPoint position = form.pos();

    form.FullScrBtn->click();
    QApplication::processEvents();
    EXPECT_TRUE(form.FullScreen);
    // The menu entry's caption switches to language text 5 while full screen and back to text 4
    // afterwards.
    EXPECT_EQ(form.FullScreen1->text(), form.GetLangText(5));
    EXPECT_FALSE(form.ToolBar1->isVisible());
    EXPECT_FALSE(form.statusBar()->isVisible());
    EXPECT_TRUE(form.windowState() & Qt::WindowFullScreen);

    form.FullScreen1->trigger(); // the way back is the pop-up menu
    QApplication::processEvents();
    EXPECT_FALSE(form.FullScreen);
    EXPECT_EQ(form.FullScreen1->text(), form.GetLangText(4));
    EXPECT_TRUE(form.ToolBar1->isVisible());
    EXPECT_TRUE(form.statusBar()->isVisible());
    // Maximized is ruled out too, so leaving full screen must return to the normal state that the
    // saved geometry belongs to.
    EXPECT_FALSE(form.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
    EXPECT_EQ(form.size(), size);
    EXPECT_EQ(form.pos(), position);

    // A dropped file still opens afterwards.
    QTemporaryDir dir;
    const QString picture = dir.filePath("dropped.jpg");
    test::WriteJPEG(picture, 30, 20);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(picture)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    // The drop is only sent once the drag-enter has been accepted, so a rejected enter fails here
    // rather than later as a missing picture.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QApplication::processEvents();
    // The 30 x 20 size written by the fixture shows that the dropped file was opened and decoded.
    EXPECT_EQ(form.NaturalWidth, 30);
    EXPECT_EQ(form.NaturalHeight, 20);
}

TEST(WindowModesTest, EscapeLeavesFullScreenAndIsFreeOtherwise) {
    test::Program p;
    TMainForm& form = p.form();
    form.show();
    form.activateWindow();
    // Key clicks go to the active window, so the test waits for activation and not just for the
    // window to be exposed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.FullScrBtn->click();
    QApplication::processEvents();
    ASSERT_TRUE(form.FullScreen);
    QTest::keyClick(&form, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(form.FullScreen);
    EXPECT_FALSE(form.windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(form.ToolBar1->isVisible());
    EXPECT_EQ(form.FullScreen1->text(), form.GetLangText(4));
    // Outside full screen Escape changes nothing.
    QTest::keyClick(&form, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(form.FullScreen);
    EXPECT_TRUE(form.ToolBar1->isVisible());
}

TEST(WindowModesTest, HidingTheFileFinderTogglesThePaneAndItsCaption) {
    test::Program p;
    TMainForm& form = p.form();
    form.show();
    ASSERT_TRUE(form.Panel2->isVisible());
    // The toggle takes effect at once: no events are processed between the steps.
    form.HideFileselector1->trigger();
    EXPECT_FALSE(form.Panel2->isVisible());
    EXPECT_EQ(form.HideFileselector1->text(), form.GetLangText(15));
    form.HideFileselector1->trigger();
    EXPECT_TRUE(form.Panel2->isVisible());
    EXPECT_EQ(form.HideFileselector1->text(), form.GetLangText(16));
}

} // namespace
} // namespace zapic
