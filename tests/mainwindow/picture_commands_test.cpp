/*
 * Drives the main window through keys, actions and menus on pictures written to a temporary
 * folder, then checks the form's fields, the records kept by `p.services` and the files on disk.
 * Each test builds a `test::Program` and opens a file through `openFile`, which focuses the scroll
 * box that `key` sends key clicks to. Message and save dialogs are answered from queues in
 * `p.services`, which also records the messages shown and the folders asked to be opened. Tests
 * that touch the clipboard or `XDG_DATA_HOME` swap in the desktop clipboard or a temporary data
 * folder and put the previous one back afterwards.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mainwindow/file_facts_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/jpeg_image.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/sync_bridge.h"

namespace zapic {
namespace {

class PictureCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Shows and activates the window, and waits until it is active, so later key clicks reach it.
    // Then it lists the folder and selects the named file by its index in the list, asserting that
    // the file was listed.
    void openFile(test::Program& p, const QString& name) {
        p.form().show();
        p.form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form()));
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
        const int index = int(p.form().RzFileListBox1->Items().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        p.form().RzFileListBox1->SetItemIndex(index);
        p.form().ScrollBox1->setFocus();
    }
    // Splits a combined value such as `Qt::CTRL | Qt::Key_R` into the key part and the modifier
    // part by masking with `Qt::KeyboardModifierMask`, because `keyClick` takes the two
    // separately.
    void key(test::Program& p, int keys) {
        QTest::keyClick(p.form().ScrollBox1, Qt::Key(keys & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(keys & Qt::KeyboardModifierMask));
    }
    // Decodes the file on disk again, so checks see what was actually written rather than what the
    // form holds in memory.
    static TBitmap FileBitmap(const QString& file) {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(QFile::encodeName(file).toStdString());
        return jpeg.Bitmap();
    }
    static TBitmap ShownBitmap(test::Program& p) { return *p.form().Image1->DisplayBitmap(); }
    // Averages the absolute difference of each byte over `Width*3` bytes per row. For example,
    // bitmaps that differ by 1 in every byte give 1.0. `b` is read with `a`'s width and height.
    static double MeanError(const TBitmap& a, const TBitmap& b) {
        double sum = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
        return sum / (a.Width() * 3.0 * a.Height());
    }
    QTemporaryDir dir;
};

// Ctrl+R turns 64 × 48 into 48 × 64. The mirrors keep that size, and the two left turns swap it
// twice, so the size is 48 × 64 again before saving.
TEST_F(PictureCommandsTest, TurnsAndMirrorsMakeThePictureUnsavedAndSaveLosslesslyIntoTheJpeg) {
    test::WriteJPEG(path("photo.jpg"), 64, 48);
    test::Program p;
    openFile(p, "photo.jpg");
    TMainForm& form = p.form();
    EXPECT_FALSE(form.SaveRotation1->isEnabled());
    key(p, Qt::CTRL | Qt::Key_R);
    EXPECT_EQ(QSize(form.NaturalWidth, form.NaturalHeight), QSize(48, 64));
    EXPECT_TRUE(form.ImageUnsaved);
    EXPECT_TRUE(form.SaveRotation1->isEnabled());
    for (int k : {int(Qt::Key_H), int(Qt::Key_V), int(Qt::CTRL | Qt::Key_L), int(Qt::CTRL | Qt::Key_L)}) key(p, k);
    EXPECT_EQ(QSize(form.NaturalWidth, form.NaturalHeight), QSize(48, 64));
    const TBitmap shown = ShownBitmap(p);

    // The saved file must decode to the turned size and stay within 2 per byte of the shown
    // bitmap. That allows for JPEG rounding but still catches a wrong orientation.
    form.SaveRotation1->trigger();
    EXPECT_TRUE(p.services.Messages.empty());
    EXPECT_FALSE(form.ImageUnsaved);
    EXPECT_FALSE(form.SaveRotation1->isEnabled());
    const TBitmap saved = FileBitmap(path("photo.jpg"));
    ASSERT_EQ(QSize(saved.Width(), saved.Height()), QSize(48, 64));
    EXPECT_LT(MeanError(saved, shown), 2.0);
    // The only file in the folder: the turned picture did not go elsewhere.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"});
}

// After the turn, the 50 × 30 picture is 30 × 50. The file's bytes are kept so the test can prove
// that a No answer leaves the file exactly as it was.
TEST_F(PictureCommandsTest, UnevenEdgesAreTrimmedOnlyWhenTheUserAgrees) {
    test::WriteJPEG(path("odd.jpg"), 50, 30);
    test::Program p;
    openFile(p, "odd.jpg");
    key(p, Qt::CTRL | Qt::Key_R);
    QFile file(path("odd.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    p.services.MessageAnswers = {mrNo};
    p.form().SaveRotation1->trigger();
    ASSERT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtConfirmation);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    EXPECT_TRUE(p.form().ImageUnsaved);

    // With Yes, the saved picture may be trimmed but never grows beyond 30 × 50, and the form's
    // natural size must match what was written.
    p.services.MessageAnswers = {mrYes};
    p.form().SaveRotation1->trigger();
    EXPECT_FALSE(p.form().ImageUnsaved);
    const TBitmap saved = FileBitmap(path("odd.jpg"));
    EXPECT_LE(saved.Width(), 30);
    EXPECT_LE(saved.Height(), 50);
    EXPECT_EQ(QSize(p.form().NaturalWidth, p.form().NaturalHeight), QSize(saved.Width(), saved.Height()));
}

// `XDG_DATA_HOME` points at a temporary folder so the trash is made there and not in the user's
// home folder; `previous` is used to put the variable back at the end.
TEST_F(PictureCommandsTest, DeleteMovesTheFileToTheTrashAfterAskingAndShowsTheNext) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // The space in "b c.jpg" checks that the path recorded in the info file is percent-encoded.
    for (const char* name : {"a.jpg", "b c.jpg", "d.jpg"}) test::WriteJPEG(path(name), 20, 10);
    test::Program p;
    openFile(p, "b c.jpg");

    p.services.MessageAnswers = {mrNo};
    key(p, Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(path("b c.jpg")));
    EXPECT_EQ(p.form().CurrentFile, path("b c.jpg"));

    p.services.MessageAnswers = {mrYes};
    key(p, Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(path("b c.jpg")));
    const QString trash = data.filePath("Trash");
    EXPECT_TRUE(QFile::exists(trash + "/files/b c.jpg"));
    QFile info(trash + "/info/b c.jpg.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QString record = QString::fromUtf8(info.readAll());
    // The path is percent-encoded with '/' left as it is, so the space appears as %20 while the
    // folder separators stay readable.
    EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path("b c.jpg"), "/") +
                                  "\nDeletionDate="))
        << record.toStdString();
    EXPECT_EQ(p.form().CurrentFile, path("d.jpg"));

    // The same name again takes a new one; the last file is followed by the one before.
    test::WriteJPEG(path("b c.jpg"), 20, 10);
    // `Update` lists the folder again so the rewritten "b c.jpg" appears, and index 1 selects it
    // between a.jpg and d.jpg.
    p.form().RzFileListBox1->Update();
    p.form().RzFileListBox1->SetItemIndex(1);
    p.services.MessageAnswers = {mrYes};
    key(p, Qt::Key_Delete);
    // A "b c.jpg" is already in the trash, so the second one goes in as "b c.2.jpg", with an info
    // file of the same name.
    EXPECT_TRUE(QFile::exists(trash + "/files/b c.2.jpg"));
    EXPECT_TRUE(QFile::exists(trash + "/info/b c.2.jpg.trashinfo"));
    p.services.MessageAnswers = {mrYes};
    p.form().MoveToTrash1->trigger(); // d.jpg, the last
    EXPECT_EQ(p.form().CurrentFile, path("a.jpg"));

    // A trash that cannot be made: the reason is told and the file stays.
    QFile blocker(data.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath("blocked")));
    // Clearing the records makes the message indexes below start from this step.
    p.services.ClearRecords();
    p.services.MessageAnswers = {mrYes};
    key(p, Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(path("a.jpg")));
    ASSERT_EQ(p.services.Messages.size(), 2u);
    EXPECT_EQ(p.services.Messages[1].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(p.services.Messages[1].Text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << p.services.Messages[1].Text.toStdString();

    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}

// `SetClipboard` puts a clipboard backed by the desktop's in place and returns the previous one,
// which is put back at the end.
TEST_F(PictureCommandsTest, CopyAndPasteGoThroughTheDesktopClipboard) {
    std::unique_ptr<TClipboard> previous = SetClipboard(MakeQtClipboard());
    test::WriteJPEG(path("copy me.jpg"), 40, 30);
    test::Program p;
    openFile(p, "copy me.jpg");
    // Ctrl+C must put both the picture at its pixel size and the file's URL on the clipboard.
    // Ctrl+Shift+C must replace them with the path as text.
    key(p, Qt::CTRL | Qt::Key_C);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(40, 30));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path("copy me.jpg"))});

    key(p, Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path("copy me.jpg"));

    // A solid 17 × 9 picture pasted with Ctrl+V replaces the shown one, is marked unsaved and has
    // no file; the colour checked at (5, 5) proves the pixels came across.
    QImage other(17, 9, QImage::Format_RGB32);
    other.fill(QColor(10, 200, 30));
    QGuiApplication::clipboard()->setImage(other);
    key(p, Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(QSize(p.form().NaturalWidth, p.form().NaturalHeight), QSize(17, 9));
    EXPECT_TRUE(p.form().ImageUnsaved);
    EXPECT_TRUE(p.form().CurrentFile.isEmpty());
    const TBitmap& pasted = *p.form().Image1->DisplayBitmap();
    EXPECT_EQ(pasted.PixelColor(5, 5), RGB(10, 200, 30));

    // Nothing to paste: said so, the picture stays.
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    p.services.ClearRecords();
    key(p, Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.form().NaturalWidth, 17);
    SetClipboard(std::move(previous));
}

TEST_F(PictureCommandsTest, FileFactsAndTheContainingFolder) {
    test::WriteJPEG(path("facts.jpg"), 64, 48);
    test::Program p;
    openFile(p, "facts.jpg");
    key(p, Qt::Key_I);
    auto* facts = p.form().findChild<TFileFactsForm*>();
    ASSERT_NE(facts, nullptr);
    EXPECT_TRUE(facts->isVisible());
    QStringList rows;
    for (const auto& [caption, value] : facts->Rows()) rows << caption + "=" + value;
    EXPECT_TRUE(rows.contains("Name=facts.jpg")) << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows.contains("Folder=" + QDir::toNativeSeparators(dir.path())));
    EXPECT_TRUE(rows.contains("Pixel size=64 × 48"));
    EXPECT_TRUE(rows.contains("Format=JPEG"));
    facts->close();

    // The folder request is only recorded in `p.services.Opened`, and its URL must name the
    // picture's folder.
    p.form().OpenFolder1->trigger();
    ASSERT_EQ(p.services.Opened.size(), 1u);
    EXPECT_EQ(QUrl(p.services.Opened[0]).toLocalFile(), dir.path());
}

// A picture with transparency goes to the clipboard as a PNG that keeps it (what other programs
// paste), and comes back from there with it; a path goes as plain text every program takes.
TEST_F(PictureCommandsTest, CopyKeepsTransparencyAndAPathIsPlainText) {
    std::unique_ptr<TClipboard> previous = SetClipboard(MakeQtClipboard());
    // The scope guard puts the previous clipboard back even when an assert ends the test early.
    const auto restore = qScopeGuard([&] { SetClipboard(std::move(previous)); });
    // Opaque red on the left, half-transparent blue in the middle, clear on the right.
    QImage picture(30, 10, QImage::Format_ARGB32);
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 10; ++y)
            picture.setPixelColor(x, y, x < 10 ? QColor(220, 20, 20, 255) : x < 20 ? QColor(20, 30, 200, 128) : QColor(0, 255, 0, 0));
    // The "ü" in the name checks that a path outside ASCII survives in both the URL and the plain
    // text.
    ASSERT_TRUE(picture.save(path("glass ü.png")));
    test::Program p;
    openFile(p, "glass ü.png");
    key(p, Qt::CTRL | Qt::Key_C);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/png")) << data->formats().join(" ").toStdString();
    const QImage copied = QImage::fromData(data->data("image/png"), "PNG");
    ASSERT_EQ(copied.size(), QSize(30, 10));
    EXPECT_TRUE(copied.hasAlphaChannel());
    struct Pixel {
        int x;
        QColor colour;
    } pixels[] = {{5, QColor(220, 20, 20, 255)}, {15, QColor(20, 30, 200, 128)}, {25, QColor(0, 0, 0, 0)}};
    for (const Pixel& pixel : pixels) {
        const QColor got = copied.pixelColor(pixel.x, 5);
        EXPECT_EQ(got.alpha(), pixel.colour.alpha()) << pixel.x;
        // The colour of the clear pixel is not compared, because colour under alpha 0 need not
        // survive a PNG round trip; only its alpha is checked.
        if (pixel.colour.alpha() > 0) EXPECT_EQ(got.rgb(), pixel.colour.rgb()) << pixel.x;
    }
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path("glass ü.png"))});

    key(p, Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    data = QGuiApplication::clipboard()->mimeData();
    // text/plain is what X11 programs get as UTF8_STRING and STRING.
    EXPECT_TRUE(data->formats().contains("text/plain")) << data->formats().join(" ").toStdString();
    EXPECT_EQ(QString::fromUtf8(data->data("text/plain")), path("glass ü.png"));
    // The plain text must also come through under an explicit UTF-8 charset, so the "ü" arrives
    // intact.
    EXPECT_EQ(QString::fromUtf8(data->data("text/plain;charset=utf-8")), path("glass ü.png"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path("glass ü.png"));

    // Pasted back, still transparent where it was.
    key(p, Qt::CTRL | Qt::Key_C);
    key(p, Qt::CTRL | Qt::Key_V);
    // The pasted graphic must be a `TBitmap` with alpha. Offset `4*x+3` is the fourth byte of
    // pixel x at four bytes per pixel, where alpha is expected: 0 at x = 25 and 128 at x = 15.
    auto* pasted = dynamic_cast<const TBitmap*>(p.form().Image1->Picture().Graphic());
    ASSERT_NE(pasted, nullptr);
    ASSERT_TRUE(pasted->HasAlpha());
    EXPECT_EQ(pasted->ScanLine(5)[4 * 25 + 3], 0);
    EXPECT_EQ(pasted->ScanLine(5)[4 * 15 + 3], 128);
}

TEST_F(PictureCommandsTest, FileFactsFollowTheShownPictureWhileOpen) {
    test::WriteJPEG(path("a.jpg"), 64, 48);
    test::WriteJPEG(path("b.jpg"), 30, 20);
    test::Program p;
    openFile(p, "a.jpg");
    key(p, Qt::Key_I);
    auto* facts = p.form().findChild<TFileFactsForm*>();
    ASSERT_NE(facts, nullptr);
    auto rows = [&] {
        QStringList list;
        for (const auto& [caption, value] : facts->Rows()) list << caption + "=" + value;
        return list;
    };
    EXPECT_TRUE(rows().contains("Name=a.jpg"));

    // Moving to b.jpg while the facts window is open must refresh its rows, and a turn of the 30 ×
    // 20 picture must show 20 × 30.
    key(p, Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_TRUE(rows().contains("Name=b.jpg")) << rows().join(" | ").toStdString();
    EXPECT_TRUE(rows().contains("Pixel size=30 × 20"));
    // A turn changes the size the window tells.
    key(p, Qt::CTRL | Qt::Key_R);
    EXPECT_TRUE(rows().contains("Pixel size=20 × 30"));

    // Closed, it no longer follows; opened again, it shows the picture of the moment.
    facts->close();
    p.form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form()));
    p.services.MessageAnswers = {mrNo};
    key(p, Qt::Key_Left);
    QApplication::processEvents();
    EXPECT_TRUE(rows().contains("Name=b.jpg"));
    key(p, Qt::Key_I);
    EXPECT_TRUE(rows().contains("Name=a.jpg"));
}

// A right click on a file of the list offers commands on that file, which need not be the one
// shown; elsewhere in the list it is the window's menu.
TEST_F(PictureCommandsTest, TheFileListsMenuActsOnTheFileClicked) {
    std::unique_ptr<TClipboard> previous = SetClipboard(MakeQtClipboard());
    const auto restore = qScopeGuard([&] { SetClipboard(std::move(previous)); });
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const auto restoreData = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousData); });
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteJPEG(path(name), 20, 10);
    test::Program p;
    openFile(p, "a.jpg");
    TMainForm& form = p.form();
    TFileListBox& list = *form.RzFileListBox1;
    // The list is made tall enough that all three rows show with empty space below them, which the
    // click below the last file needs.
    list.resize(200, 300);
    // Finds the centre of the named file's row, opens the context menu there and hides it again,
    // so the file menu's actions then apply to that file.
    auto menuOn = [&](const QString& name) {
        const QPoint at = list.visualRect(list.model()->index(int(list.Items().indexOf(name)), 0)).center();
        form.ShowFileMenu(at);
        EXPECT_TRUE(form.FileMenu->isVisible());
        form.FileMenu->hide();
    };

    menuOn("c.jpg");
    // The clicked file's path is copied while a.jpg stays the shown picture.
    form.FileCopyPath1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path("c.jpg"));
    EXPECT_EQ(form.CurrentFile, path("a.jpg"));

    p.services.MessageAnswers = {mrYes};
    menuOn("b.jpg");
    form.FileTrash1->trigger();
    EXPECT_FALSE(QFile::exists(path("b.jpg")));
    EXPECT_TRUE(QFile::exists(data.filePath("Trash/files/b.jpg")));
    // Trashing a file that is not shown removes it from the list but leaves both the shown picture
    // and the selection on a.jpg.
    EXPECT_EQ(list.Items(), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(form.CurrentFile, path("a.jpg")) << "the shown picture stays";
    EXPECT_EQ(list.FileName(), path("a.jpg"));

    menuOn("c.jpg");
    form.FileOpen1->trigger();
    EXPECT_EQ(form.CurrentFile, path("c.jpg"));
    EXPECT_EQ(list.FileName(), path("c.jpg"));

    menuOn("a.jpg");
    form.FileOpenFolder1->trigger();
    ASSERT_EQ(p.services.Opened.size(), 1u);
    EXPECT_EQ(QUrl(p.services.Opened[0]).toLocalFile(), dir.path());

    // The shown file trashed from its menu: the one left is shown, as with Delete.
    p.services.MessageAnswers = {mrYes};
    menuOn("c.jpg");
    form.FileTrash1->trigger();
    EXPECT_EQ(list.Items(), QStringList({"a.jpg"}));
    EXPECT_EQ(form.CurrentFile, path("a.jpg"));

    // Below the last file: the window's menu.
    form.ShowFileMenu(QPoint(10, list.viewport()->height() - 5));
    EXPECT_FALSE(form.FileMenu->isVisible());
    EXPECT_TRUE(form.MainPop->isVisible());
    form.MainPop->hide();

    // F5 reads the folder again at once.
    test::WriteJPEG(path("d.jpg"), 20, 10);
    // The new d.jpg is listed right after F5 while a.jpg stays selected.
    QTest::keyClick(form.ScrollBox1, Qt::Key_F5);
    EXPECT_EQ(list.Items(), QStringList({"a.jpg", "d.jpg"}));
    EXPECT_EQ(list.FileName(), path("a.jpg"));
}

// When opening the folder fails, the user must get an information message made of language text
// 522 with the folder's native path filled in.
TEST_F(PictureCommandsTest, OpenContainingFolderSaysSoWhenNoFileManagerTakesIt) {
    test::WriteJPEG(path("a.jpg"), 20, 10);
    test::Program p;
    openFile(p, "a.jpg");
    p.services.OpenSucceeds = false;
    p.form().OpenFolder1->trigger();
    ASSERT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(522).arg(QDir::toNativeSeparators(dir.path())));
    EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtInformation);
}

} // namespace
} // namespace zapic
