// The first run, with no settings stored: the window takes most of the work area, centred, a
// file list wide enough for names, and pictures zoomed to fit. Stored settings rule afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "mainwindow/main_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

TEST(FirstRun, TheWindowTakesMostOfTheWorkAreaAndPicturesFitUntilSettingsAreStored) {
    QTemporaryDir settings, pictures;
    ASSERT_TRUE(settings.isValid() && pictures.isValid());
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", previous); });
    test::WriteJPEG(pictures.filePath("large.jpg"), 2400, 1600);

    QRect placed;
    {
        test::Program p(TStartup{}, true);
        TMainForm& form = p.form();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QRect area = form.screen()->availableGeometry();
        EXPECT_NEAR(form.width(), area.width() * 0.8, area.width() * 0.02);
        EXPECT_NEAR(form.height(), area.height() * 0.8, area.height() * 0.02);
        EXPECT_LE((form.geometry().center() - area.center()).manhattanLength(), 4);
        // A camera's file name fits beside its icon.
        const int name = QFontMetrics(form.RzFileListBox1->font()).horizontalAdvance(QStringLiteral("IMG_20240101_123456.jpg"));
        EXPECT_GE(form.RzFileListBox1->viewport()->width(), name + form.RzFileListBox1->iconSize().width());
        EXPECT_GT(form.ScrollBox1->width(), form.Panel2->width()) << "the picture keeps most of the width";
        EXPECT_EQ(form.ZoomGroup->checkedAction(), form.ZoomFit);
        EXPECT_TRUE(p.services.Messages.empty());

        form.RzDirectoryListBox1->SetDirectory(pictures.path());
        form.RzFileListBox1->SetItemIndex(0);
        ASSERT_EQ(form.NaturalWidth, 2400);
        EXPECT_LE(form.Image1->width(), form.ScrollBox1->width());
        EXPECT_LE(form.Image1->height(), form.ScrollBox1->height());

        // The user's own choices, stored at the close.
        form.Zoom200->trigger();
        form.setGeometry(QRect(area.topLeft() + QPoint(30, 40), QSize(500, 400)));
        placed = form.geometry();
        form.close();
    }
    test::Program again(TStartup{}, true);
    again.form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again.form()));
    EXPECT_EQ(again.form().geometry(), placed);
    EXPECT_EQ(again.form().ZoomGroup->checkedAction(), again.form().Zoom200);
}

} // namespace
} // namespace zapic
