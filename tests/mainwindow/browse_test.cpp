/*
 * Tests of browsing in the main window: stepping through the file list with keys, zooming by wheel
 * and keys, dragging a large picture, opening a picture named on the command line, keys pressed
 * while a large folder is still being listed, and the zoom a next picture opens at. Each test
 * writes JPEGs into the fixture's temporary folder and builds a fresh test::Program. It then
 * drives the form with real key, wheel and mouse events, and checks the file shown, the zoom
 * percent, the checked zoom action and the scroll bar values. The helpers show and activate the
 * window before the folder is listed, because the key events go to the widget with focus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QScopeGuard>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <optional>

#include "config/setup_form.h"
#include "platform/settings_store.h"
#include "ui/settings_key.h"
#include "mainwindow/main_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/status_bar.h"

namespace zapic {
namespace {

// A fresh temporary folder for each test, removed when the test object is destroyed.
class BrowseTest : public ::testing::Test {
protected:
    // Every path a test writes lies in this folder, so a folder that could not be made ends the
    // test before its body runs.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The window shown and active, listing the folder.
    void open(test::Program& p) {
        // The window is shown and activated before listing, so key clicks reach the focused widget
        // of an active window.
        p.form().show();
        p.form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form()));
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    }
    void openFile(test::Program& p, const QString& name) {
        open(p);
        // indexOf gives -1 for a name that is not listed, and the assertion then ends this helper
        // before it selects anything.
        const int index = int(p.form().RzFileListBox1->Items().indexOf(name));
        ASSERT_GE(index, 0);
        p.form().RzFileListBox1->SetItemIndex(index);
        // Lets the work queued by the selection run, so the picture is shown before the caller
        // checks it.
        QApplication::processEvents();
    }
    // CurrentFile holds a full path; the last part is kept so it compares with the bare names used
    // in the tests.
    QString shownName(test::Program& p) const { return QFileInfo(p.form().CurrentFile).fileName(); }
    void ctrlWheel(test::Program& p, QPoint at, int delta) {
        QWidget* viewport = p.form().ScrollBox1->viewport();
        // The angle delta is vertical, where 120 is one notch in Qt's units, and Ctrl is held,
        // which the pane takes as a zoom request rather than a scroll.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        // Sent straight to the viewport and handled at once, then queued follow-up work is
        // flushed.
        QApplication::sendEvent(viewport, &wheel);
        QApplication::processEvents();
    }
    QTemporaryDir dir;
};

// Trace of the table: nothing is shown yet, so Right shows a.jpg; Space gives b.jpg; PageDown from
// the file list gives c.jpg; Right at the last file stays on c.jpg; Left, even from the folder
// list, gives b.jpg; Backspace gives a.jpg; PageUp at the first file stays on a.jpg; End gives
// c.jpg and Home gives a.jpg.
TEST_F(BrowseTest, KeysStepThroughTheFileListFromAnywhereButATextField) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteJPEG(path(name), 20, 10);
    test::Program p;
    open(p);
    struct Step {
        QWidget* focus;
        Qt::Key key;
        const char* shown;
    } steps[] = {
        {p.form().ScrollBox1, Qt::Key_Right, "a.jpg"},      {p.form().ScrollBox1, Qt::Key_Space, "b.jpg"},
        {p.form().RzFileListBox1, Qt::Key_PageDown, "c.jpg"}, {p.form().ScrollBox1, Qt::Key_Right, "c.jpg"},
        {p.form().RzDirectoryListBox1, Qt::Key_Left, "b.jpg"}, {p.form().ScrollBox1, Qt::Key_Backspace, "a.jpg"},
        {p.form().ScrollBox1, Qt::Key_PageUp, "a.jpg"},     {p.form().RzFileListBox1, Qt::Key_End, "c.jpg"},
        {p.form().ScrollBox1, Qt::Key_Home, "a.jpg"},
    };
    for (const Step& step : steps) {
        step.focus->setFocus();
        QTest::keyClick(step.focus, step.key);
        // The failure message names the key, so a broken step can be told apart.
        EXPECT_EQ(shownName(p), step.shown) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(p.form().RzFileListBox1->FileName(), path(step.shown)); // the selection followed
        // Each picture is 20 wide, so a width of 20 shows the file was actually loaded.
        EXPECT_EQ(p.form().NaturalWidth, 20);
    }
    // A text field keeps its keys.
    auto* field = new QLineEdit(p.form().Panel3);
    // The field becomes visible and takes focus, so the following keys go to it and not to the
    // window's browsing.
    field->show();
    field->setFocus();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Space, Qt::Key_PageDown}) QTest::keyClick(field, key);
    EXPECT_EQ(shownName(p), "a.jpg");
    // Right, End and PageDown only move the field's cursor, and Space types the single space, so
    // the picture stays on a.jpg.
    EXPECT_EQ(field->text(), " ");
}

TEST_F(BrowseTest, WheelAndKeysZoomInStepsAroundTheMouseOrTheCentre) {
    test::WriteJPEG(path("big.jpg"), 800, 600);
    test::Program p;
    openFile(p, "big.jpg");
    TMainForm& form = p.form();
    ASSERT_EQ(form.Image1->size(), QSize(800, 600));
    // Subtracts the control's offset in the viewport and divides by the zoom. For example, at 150
    // % a point 150 px right of the control's left edge is picture pixel 100.
    auto imagePointAt = [&](QPoint viewportPoint) {
        // Which picture pixel lies under a viewport point, at the zoom of the moment.
        const QPoint inControl = viewportPoint - form.Image1->pos();
        return QPointF(inControl.x() * 100.0 / form.ShownPercent(), inControl.y() * 100.0 / form.ShownPercent());
    };
    const QPoint mouse(100, 80);
    const QPointF under = imagePointAt(mouse);
    // One notch up goes from 100 % to 150 %. No zoom action is checked at that value, and the
    // picture pixel under the mouse stays within 1 px.
    ctrlWheel(p, mouse, 120);
    EXPECT_EQ(form.ShownPercent(), 150);
    EXPECT_EQ(form.Image1->size(), QSize(1200, 900));
    EXPECT_EQ(form.ZoomGroup->checkedAction(), nullptr);
    EXPECT_EQ(form.StatusBar1->PanelText(1), "Zoom: 150%");
    EXPECT_NEAR(imagePointAt(mouse).x(), under.x(), 1.0);
    EXPECT_NEAR(imagePointAt(mouse).y(), under.y(), 1.0);
    // The two half notches add up to one notch, which steps from 150 % to 200 %, the value of
    // Zoom200.
    ctrlWheel(p, mouse, 60); // half a notch: nothing yet
    EXPECT_EQ(form.ShownPercent(), 150);
    ctrlWheel(p, mouse, 60);
    EXPECT_EQ(form.ShownPercent(), 200);
    EXPECT_EQ(form.ZoomGroup->checkedAction(), form.Zoom200);
    EXPECT_NEAR(imagePointAt(mouse).x(), under.x(), 1.0);

    // Keys keep the pane's centre still.
    const QPoint centre = form.ScrollBox1->viewport()->rect().center();
    const QPointF middle = imagePointAt(centre);
    form.ScrollBox1->setFocus();
    // A key has no mouse point, so the zoom is kept around the viewport's centre instead.
    QTest::keyClick(form.ScrollBox1, Qt::Key_Minus);
    EXPECT_EQ(form.ShownPercent(), 150);
    EXPECT_NEAR(imagePointAt(centre).x(), middle.x(), 1.0);
    EXPECT_NEAR(imagePointAt(centre).y(), middle.y(), 1.0);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int percent;
        QAction* checked;
    } keys[] = {
        {Qt::Key_Minus, {}, 100, form.Zoom100},   {Qt::Key_Minus, {}, 67, nullptr},
        {Qt::Key_Minus, {}, 50, form.Zoom50},     {Qt::Key_Plus, {}, 67, nullptr},
        {Qt::Key_1, {}, 100, form.Zoom100},       {Qt::Key_Equal, {}, 150, nullptr},
        {Qt::Key_0, Qt::ControlModifier, 100, form.Zoom100},
    };
    for (const Key& k : keys) {
        QTest::keyClick(form.ScrollBox1, k.key, k.modifiers);
        EXPECT_EQ(form.ShownPercent(), k.percent) << QKeySequence(k.key).toString().toStdString();
        EXPECT_EQ(form.ZoomGroup->checkedAction(), k.checked);
    }
    QTest::keyClick(form.ScrollBox1, Qt::Key_F);
    EXPECT_TRUE(form.ZoomFit->isChecked());
    // Fit makes the picture no wider than the pane.
    EXPECT_LE(form.Image1->width(), form.ScrollBox1->width());
    // The steps end at 1600 % and 10 %.
    for (int i = 0; i < 20; ++i) QTest::keyClick(form.ScrollBox1, Qt::Key_Plus);
    EXPECT_EQ(form.ShownPercent(), 1600);
    for (int i = 0; i < 20; ++i) ctrlWheel(p, mouse, -120);
    EXPECT_EQ(form.ShownPercent(), 10);
    EXPECT_EQ(form.StatusBar1->PanelText(1), "Zoom: 10%");
}

// At 2000 x 1500 the picture is larger than the pane, so it can be dragged and shows an open hand.
TEST_F(BrowseTest, ALargePictureMovesByDraggingAndASmallOneStandsCentred) {
    test::WriteJPEG(path("large.jpg"), 2000, 1500);
    test::WriteJPEG(path("small.jpg"), 50, 40);
    test::Program p;
    openFile(p, "large.jpg");
    TMainForm& form = p.form();
    QScrollBar* h = form.ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form.ScrollBox1->verticalScrollBar();
    EXPECT_EQ(form.Image1->cursor().shape(), Qt::OpenHandCursor);
    const QPoint start(h->value(), v->value());
    QTest::mousePress(form.Image1, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(form.Image1->cursor().shape(), Qt::ClosedHandCursor);
    // The mouse moves 100 px left and 50 px up, so the scroll values grow by (100, 50): the
    // picture follows the hand.
    QTest::mouseMove(form.Image1, QPoint(200, 150));
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(QPoint(h->value(), v->value()), start + QPoint(100, 50));
    EXPECT_EQ(form.Image1->cursor().shape(), Qt::OpenHandCursor);

    // A 50 x 40 picture fits inside the pane, so it is centred to within 2 px and offers no hand
    // for dragging.
    form.RzFileListBox1->SetItemIndex(int(form.RzFileListBox1->Items().indexOf("small.jpg")));
    QApplication::processEvents();
    ASSERT_EQ(form.Image1->size(), QSize(50, 40));
    const QPoint middle = form.ScrollBox1->viewport()->rect().center();
    EXPECT_LE((form.Image1->geometry().center() - middle).manhattanLength(), 2);
    EXPECT_NE(form.Image1->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(BrowseTest, APictureNamedOnTheCommandLineShowsFirstThenItsFolderIsListedWithItSelected) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteJPEG(path(name), 30, 20);
    TStartup startup;
    startup.FirstArgument = path("b.jpg");
    test::Program p(startup);
    p.form().show();
    // The picture is shown during show(), before any queued event runs, while the folder is still
    // unlisted.
    EXPECT_EQ(p.form().NaturalWidth, 30); // shown at once
    EXPECT_NE(p.form().RzFileListBox1->Directory(), dir.path());
    QApplication::processEvents();
    // After the queued listing, the list holds the picture's folder with b.jpg selected, so Right
    // then steps on to c.jpg.
    EXPECT_EQ(QDir(p.form().RzFileListBox1->Directory()), QDir(dir.path()));
    EXPECT_EQ(p.form().RzFileListBox1->FileName(), path("b.jpg"));
    p.form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form()));
    p.form().ScrollBox1->setFocus();
    QTest::keyClick(p.form().ScrollBox1, Qt::Key_Right);
    EXPECT_EQ(shownName(p), "c.jpg");
}

TEST_F(BrowseTest, InALargeFolderAKeyPressedWhileItIsListedIsTakenOnceTheListIsThere) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteJPEG(path(name), 30, 20);
    // The loop runs to kEntriesReadAtOnce inclusive, so there is one more text file than a single
    // read takes, and the listing can't finish at once. Each empty file is created by opening it
    // and closed as `other` leaves scope.
    for (int i = 0; i <= TFileListBox::kEntriesReadAtOnce; ++i) {
        QFile other(path(QStringLiteral("note%1.txt").arg(i)));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    TStartup startup;
    startup.FirstArgument = path("b.jpg");
    test::Program p(startup);
    p.form().show();
    p.form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form()));
    ASSERT_EQ(p.form().NaturalWidth, 30);
    TFileListBox& list = *p.form().RzFileListBox1;
    // The spy is made before the listing can end, so the Listed signal is not missed.
    QSignalSpy listed(&list, &TFileListBox::Listed);
    if (!list.Listing()) QApplication::processEvents(); // the folder is listed after the first paint
    ASSERT_TRUE(list.Listing());
    p.form().ScrollBox1->setFocus();
    QTest::keyClick(p.form().ScrollBox1, Qt::Key_Right);
    // A Right pressed while the listing runs does not move yet.
    EXPECT_EQ(shownName(p), "b.jpg");
    ASSERT_TRUE(listed.wait(20000));
    EXPECT_EQ(list.Items(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    // Once Listed arrives, the held key is taken: the list has only the three JPEGs, and c.jpg is
    // both shown and selected.
    EXPECT_EQ(shownName(p), "c.jpg");
    EXPECT_EQ(list.FileName(), path("c.jpg"));
}

TEST_F(BrowseTest, KeepZoomKeepsTheStepAndThePlaceForTheNextPicture) {
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) test::WriteJPEG(path(name), 900, 700);
    test::Program p;
    openFile(p, "1.jpg");
    TMainForm& form = p.form();
    QScrollBar* h = form.ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form.ScrollBox1->verticalScrollBar();
    // One notch at (200, 150) zooms to 150 % around the mouse, which also scrolls the 900 x 700
    // picture away from (0, 0).
    ctrlWheel(p, QPoint(200, 150), 120);
    ASSERT_EQ(form.ShownPercent(), 150);
    const QPoint place(h->value(), v->value());
    ASSERT_NE(place, QPoint(0, 0));

    // Without the option the next picture opens at the zoom item, from its top.
    form.ScrollBox1->setFocus();
    QTest::keyClick(form.ScrollBox1, Qt::Key_Right);
    EXPECT_EQ(shownName(p), "2.jpg");
    EXPECT_EQ(form.ShownPercent(), 100);
    EXPECT_EQ(form.ZoomGroup->checkedAction(), form.Zoom100);
    EXPECT_EQ(QPoint(h->value(), v->value()), QPoint(0, 0));

    // The option is set straight on the setup form's check box.
    p.windows->Forms().SetupForm->KeepZoomBox->setChecked(true);
    ctrlWheel(p, QPoint(200, 150), 120);
    const QPoint kept(h->value(), v->value());
    QTest::keyClick(form.ScrollBox1, Qt::Key_Right);
    EXPECT_EQ(shownName(p), "3.jpg");
    EXPECT_EQ(form.ShownPercent(), 150);
    // 900 x 700 at 150 % gives 1350 x 1050, and the scroll place is kept with it.
    EXPECT_EQ(form.Image1->size(), QSize(1350, 1050));
    EXPECT_EQ(QPoint(h->value(), v->value()), kept);
}

// With "Keep zoom" off the next picture opens at the zoom item chosen (menu, F, 1, the
// settings), not at an item the zoom steps passed through; the settings store that choice.
TEST_F(BrowseTest, WithoutKeepZoomTheNextPictureOpensAtTheChosenItem) {
    // The four cases each step right once from 1.jpg, so six files always leave a next picture.
    for (int i = 1; i <= 6; ++i) test::WriteJPEG(path(QStringLiteral("%1.jpg").arg(i)), 900, 700);
    // The settings written here stay out of the other tests' way.
    QTemporaryDir settings;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    // The guard restores the variable when the test returns, even after a failed assertion.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", previous); });
    test::Program p;
    openFile(p, "1.jpg");
    TMainForm& form = p.form();
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(form.ScrollBox1, k, m); };
    struct Case {
        const char* name;
        std::function<void()> choose;
        std::vector<Qt::Key> steps;
        QAction* chosen;
        int stored;
    } cases[] = {
        {"the design's 100 %", [] {}, {Qt::Key_Plus, Qt::Key_Plus}, form.Zoom100, 100},          // to 200 %, an item
        {"fit by F", [&] { key(Qt::Key_F); }, {Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus}, form.ZoomFit, 0},
        {"50 % from the menu", [&] { form.Zoom50->trigger(); }, {Qt::Key_Minus, Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus},
         form.Zoom50, 50},                                                                       // ends at 100 %, an item
        {"100 % by 1", [&] { key(Qt::Key_1); }, {Qt::Key_Minus}, form.Zoom100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.ScrollBox1->setFocus();
        c.choose();
        for (Qt::Key step : c.steps) key(step);
        // The steps must have left the chosen item, so the check below shows the chosen item and
        // not the item shown last.
        ASSERT_NE(form.ZoomGroup->checkedAction(), c.chosen) << "the steps left the chosen item";
        form.SaveSettings();
        TRegistry store;
        store.RootKey = THKey::HKEY_LOCAL_MACHINE;
        // Reads back what SaveSettings wrote: "zoom" holds the chosen percent, and 0 for fit.
        ASSERT_TRUE(store.OpenKeyReadOnly(kSettingsKey));
        EXPECT_EQ(store.ReadInteger("zoom"), c.stored);
        store.CloseKey();

        const QString before = shownName(p);
        key(Qt::Key_Right);
        ASSERT_NE(shownName(p), before);
        EXPECT_EQ(form.ZoomGroup->checkedAction(), c.chosen);
        // The new picture is shown at the percent its chosen item gives for the pane's size.
        EXPECT_EQ(form.ShownPercent(), form.ZoomPercent(form.ScrollBox1->size()));
        // For example, a stored 50 gives 900 * 50 / 100 = 450 px; fit is skipped because its width
        // depends on the pane.
        if (c.chosen != form.ZoomFit) EXPECT_EQ(form.Image1->width(), 900 * c.stored / 100);
    }
}

// From a fitted picture, 1 and Ctrl+0 show 100 % around the point under the mouse, or around
// the pane's middle when the mouse is elsewhere.
TEST_F(BrowseTest, OneAndCtrlZeroFromFitZoomAroundTheMouseOrTheMiddle) {
    test::WriteJPEG(path("big.jpg"), 1800, 1400);
    test::Program p;
    openFile(p, "big.jpg");
    TMainForm& form = p.form();
    QWidget* viewport = form.ScrollBox1->viewport();
    // The same conversion as in the zoom test: a viewport point minus the control's offset, scaled
    // back to picture pixels.
    auto pictureAt = [&](QPoint at) {
        const QPoint inControl = at - form.Image1->pos();
        return QPointF(inControl.x() * 100.0 / form.ShownPercent(), inControl.y() * 100.0 / form.ShownPercent());
    };
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<QPoint> mouse; // in the pane; none: away from the window
    } cases[] = {
        {"1, mouse away", Qt::Key_1, {}, std::nullopt},
        {"Ctrl+0, mouse away", Qt::Key_0, Qt::ControlModifier, std::nullopt},
        {"1, mouse near the top left", Qt::Key_1, {}, QPoint(60, 50)},
        {"Ctrl+0, mouse near the bottom right", Qt::Key_0, Qt::ControlModifier,
         QPoint(viewport->width() - 70, viewport->height() - 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.ScrollBox1->setFocus();
        // Each case starts from fit, which for 1800 x 1400 is below 100 %.
        QTest::keyClick(form.ScrollBox1, Qt::Key_F);
        ASSERT_LT(form.ShownPercent(), 100);
        const QPoint at = c.mouse ? *c.mouse : viewport->rect().center();
        // For the mouse-away cases, the cursor is put 500 px above and left of the window, so the
        // key zooms around the pane's centre.
        QCursor::setPos(c.mouse ? viewport->mapToGlobal(at) : form.mapToGlobal(QPoint(-500, -500)));
        const QPointF under = pictureAt(at);
        QTest::keyClick(form.ScrollBox1, c.key, c.modifiers);
        EXPECT_EQ(form.ShownPercent(), 100);
        EXPECT_EQ(form.ZoomGroup->checkedAction(), form.Zoom100);
        EXPECT_NEAR(pictureAt(at).x(), under.x(), 2.0);
        EXPECT_NEAR(pictureAt(at).y(), under.y(), 2.0);
    }
}

} // namespace
} // namespace zapic
