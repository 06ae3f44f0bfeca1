/*
 * Drives the main window through a test::Program and checks what it shows. The ground covered is
 * start-up, the first show, zooming, and opening files by list click, key, drop and command line.
 * It also covers broken and damaged files, the file list's filter and order, and the folder tree's
 * scrolling. Each test writes its files into its own temporary folder. clickFile points the folder
 * list at that folder and selects the file's row in the file list, which opens it. Outcomes are
 * read from the form's fields, the status bar panels, the shown bitmap and the messages and sounds
 * recorded by p.services.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/graphic.h"
#include "platform/png_image.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/filter_combo_box.h"
#include "ui/folder_tree_model.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/status_bar.h"
#include "ui/zoom.h"

namespace zapic {
namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // ASSERT_TRUE in a void helper returns only from the helper, so a failed open is reported but
    // the test goes on.
    void writeFile(const char* name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Opens the folder and clicks the file in the list.
    void clickFile(test::Program& p, const char* name) {
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
        int index = int(p.form().RzFileListBox1->Items().indexOf(QString::fromLatin1(name)));
        // The file must appear in the list once the folder is set, or the helper stops here;
        // selecting its row is what opens it.
        ASSERT_GE(index, 0) << name << " is not listed";
        p.form().RzFileListBox1->SetItemIndex(index);
    }
    // Panels read in these tests: 0 holds the natural size, 1 the zoom, 2 the file count and 3 a
    // load warning.
    QString panel(test::Program& p, int i) { return p.form().StatusBar1->PanelText(i); }

    QTemporaryDir dir;
};

TEST_F(MainFormTest, StartUpCreatesTheWindowsInOrderWithTheirComponents) {
    test::Program p;
    // The forms must be created in this order, the main form first.
    EXPECT_EQ(p.windows->CreationOrder(),
              QStringList({"MainForm", "SlideShowForm", "SetupForm", "AboutBox", "seldir"}));
    EXPECT_EQ(p.form().size(), QSize(746, 540));
    // Every component is looked up by object name, so renaming one makes this check fail.
    const char* names[] = {
        "CoolBar1", "ToolBar1", "SlideButton", "WallpButton", "ToolButton1", "AquireButton", "SaveButton",
        "ToolButton2", "FullScrBtn", "CfgBtn", "ToolButton3", "HelpMe", "ToolButton4", "StatusBar1", "Panel2",
        "Panel3", "RzDriveComboBox1", "Panel5", "Panel4", "RzDirectoryListBox1", "Splitter1", "Panel1", "Panel7",
        "FilterComboBox1", "RzFileListBox1", "Splitter2", "Panel6", "ScrollBox1", "Image1", "MainPop", "HelpMenu",
        "SlideShow1", "SetasWallpaper1", "N4", "Aquire1", "Save1", "N3", "FullScreen1", "HideFileselector1",
        "setupzapic", "N2", "Zoombie", "Zoom25", "Zoom50", "Zoom100", "Zoom200", "Zoom300", "ZoomFit", "N1",
        "Exit1", "Contents", "KeywordSearch1", "N5", "About1", "Timer1", "SaveDialog1", "FileDrag1"};
    for (const char* name : names)
        EXPECT_NE(p.form().findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(p.form().Zoom100->isChecked());
    EXPECT_EQ(p.form().Timer1->interval(), 5000);
    EXPECT_TRUE(p.form().Timer1->isActive());
    EXPECT_EQ(p.form().HideFileselector1->text(), "&Hide File-finder");
    EXPECT_EQ(p.form().FullScreen1->text(), "&Full Screen");
    // The first filter entry, All pictures, lists every extension of the registry.
    EXPECT_EQ(p.form().FilterComboBox1->Mask(), AllPicturesFilter(QString()).section(QLatin1Char('|'), 1));
    EXPECT_TRUE(p.form().FilterComboBox1->Mask().startsWith("*.bmp;*.gif;*.jpeg;*.jpg;"));
    EXPECT_EQ(p.form().HelpFile(), test::BinDir() + "/zapic-help.html");
}

TEST_F(MainFormTest, FirstShowWithoutArgumentShowsTheLogoAndAgreesTheScannerCommands) {
    test::Program p;
    EXPECT_TRUE(p.form().Aquire1->isEnabled()); // as designed, until the first show
    p.form().show();
    EXPECT_EQ(p.form().windowTitle(), "Zapic - Image Viewer");
    EXPECT_EQ(p.form().Image1->Align(), TAlign::alClient);
    EXPECT_EQ(p.form().Image1->Picture().Width(), 200);
    EXPECT_EQ(p.form().Image1->Picture().Height(), 100);
    EXPECT_TRUE(p.form().SettingsLoaded);
    // Without the scanner setting the first show disables both scanner commands; with it both stay
    // enabled.
    EXPECT_FALSE(p.form().Aquire1->isEnabled());
    EXPECT_FALSE(p.form().AquireButton->isEnabled());
    p.form().hide();

    test::Program scanning;
    scanning.windows->Forms().SetupForm->UseScanner->setChecked(true);
    scanning.form().show();
    EXPECT_TRUE(scanning.form().Aquire1->isEnabled());
    EXPECT_TRUE(scanning.form().AquireButton->isEnabled());
    scanning.form().hide();
}

TEST_F(MainFormTest, ZoomToFitSizesThePictureAndWritesThePanels) {
    // In a 595 x 468 pane, 640 x 480 fits at 92 % (595/640 is below 468/480): 588.8 and 441.6
    // become 589 x 442; 100 x 50 is limited by its width to 595 %, and 50 at 595 % is 297.5, shown
    // as 298.
    struct Case {
        int w, h;
        const char* zoom;
        QSize control;
    } cases[] = {
        {640, 480, "Zoom: 92%", QSize(589, 442)},
        {100, 50, "Zoom: 595%", QSize(595, 298)},
    };
    for (const auto& c : cases) {
        test::Program p;
        p.form().ZoomClick(p.form().ZoomFit);
        // Before any picture the natural size is 0 x 0 and the fit is 100 %.
        EXPECT_EQ(panel(p, 0), "0 x 0");
        EXPECT_EQ(panel(p, 1), "Zoom: 100%");
        test::WriteJPEG(path("fit.jpg"), c.w, c.h);
        // The pane is sized before the click so the fit is worked out from 595 x 468.
        p.form().ScrollBox1->resize(595, 468);
        clickFile(p, "fit.jpg");
        EXPECT_EQ(p.form().Image1->size(), c.control) << c.w << " x " << c.h;
        EXPECT_EQ(panel(p, 0), QString("%1 x %2").arg(c.w).arg(c.h));
        EXPECT_EQ(panel(p, 1), c.zoom);
        EXPECT_EQ(panel(p, 2), "1 file");
    }
}

TEST_F(MainFormTest, FixedZoomItemsScaleTheNaturalSize) {
    test::Program p;
    test::WriteJPEG(path("z.jpg"), 30, 10);
    clickFile(p, "z.jpg");
    // At 25 % the 30 x 10 picture is 7.5 x 2.5, shown as 8 x 2, halves going to the even
    // neighbour; 50 % gives exactly 15 x 5.
    struct Case {
        QAction* item;
        QSize size;
    } cases[] = {{p.form().Zoom25, {8, 2}}, {p.form().Zoom50, {15, 5}}, {p.form().Zoom200, {60, 20}},
                 {p.form().Zoom300, {90, 30}}, {p.form().Zoom100, {30, 10}}};
    for (const auto& c : cases) {
        c.item->trigger();
        EXPECT_TRUE(c.item->isChecked());
        EXPECT_EQ(p.form().Image1->size(), c.size) << c.item->objectName().toStdString();
    }
    // The zoom items form one exclusive group, so the last one triggered, 100 %, is the only one
    // checked.
    EXPECT_EQ(p.form().ZoomGroup->checkedAction(), p.form().Zoom100);
}

TEST_F(MainFormTest, ResizingRefitsOnlyWithZoomToFit) {
    test::Program p;
    test::WriteJPEG(path("wide.jpg"), 400, 100);
    p.form().show();
    clickFile(p, "wide.jpg");
    const QSize fixed = p.form().Image1->size();
    p.form().resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(p.form().Image1->size(), fixed); // 100 %: only the panels are refreshed
    p.form().ZoomFit->trigger();
    const int fitted = p.form().Image1->width();
    // The expected width comes from FitPercent of the natural size in the pane's current size,
    // turned into pixels by ZoomLength.
    EXPECT_EQ(fitted, ZoomLength(400, FitPercent(400, 100, p.form().ScrollBox1->width(), p.form().ScrollBox1->height())));
    // Dragging the splitter narrows the image pane: the picture follows.
    p.form().Splitter2->setSizes({400, 400});
    QApplication::processEvents();
    EXPECT_LT(p.form().Image1->width(), fitted);
    // The zoom panel must follow the new fit after the splitter moves, not keep the percentage
    // before it.
    EXPECT_EQ(panel(p, 1), QString("Zoom: %1%").arg(FitPercent(400, 100, p.form().ScrollBox1->width(),
                                                                 p.form().ScrollBox1->height())));
    p.form().hide();
}

TEST_F(MainFormTest, AnUpperCaseJpegExtensionLoads) {
    test::Program p;
    test::WriteJPEG(path("photo.JPG"), 64, 48);
    clickFile(p, "photo.JPG");
    EXPECT_TRUE(p.services.Messages.empty());
    EXPECT_EQ(p.form().NaturalWidth, 64);
    EXPECT_EQ(p.form().NaturalHeight, 48);
    EXPECT_EQ(p.form().CurrentFile, path("photo.JPG"));
    EXPECT_EQ(p.form().windowTitle(), "Zapic - " + path("photo.JPG"));
    EXPECT_EQ(p.form().WindowIconName(), "MAINICON");
    // After a file load the control is no longer aligned to the client as the logo is; it is
    // placed, stretched and not auto-sized.
    EXPECT_EQ(p.form().Image1->Align(), TAlign::alNone);
    EXPECT_TRUE(p.form().Image1->Stretch());
    EXPECT_FALSE(p.form().Image1->AutoSize());
    EXPECT_FALSE(p.form().Image1->isHidden());
}

TEST_F(MainFormTest, AClickOrAKeyInTheFileListOpensTheFileAndAClickOnItAgainReloadsIt) {
    test::WriteJPEG(path("a.jpg"), 64, 48);
    test::WriteJPEG(path("b.jpg"), 30, 20);
    test::Program p;
    p.form().show();
    p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    TFileListBox& list = *p.form().RzFileListBox1;
    auto clickRow = [&](int row) {
        // The click goes to the centre of the row's rectangle on the viewport, as a real mouse
        // click does, rather than through SetItemIndex.
        const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    };
    auto opened = [&] { return QString("%1 x %2").arg(p.form().NaturalWidth).arg(p.form().NaturalHeight); };

    clickRow(1);
    EXPECT_EQ(p.form().CurrentFile, path("b.jpg"));
    EXPECT_EQ(opened(), "30 x 20");
    // A key moves the selection up one row and opens that file too.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(p.form().CurrentFile, path("a.jpg"));
    EXPECT_EQ(opened(), "64 x 48");
    // Changed on disk, then picked again with the mouse.
    test::WriteJPEG(path("a.jpg"), 50, 40);
    // Row 0 is already selected, so this click changes no selection; the file must still be read
    // again for the new size to show.
    clickRow(0);
    EXPECT_EQ(opened(), "50 x 40");
    EXPECT_TRUE(p.services.Messages.empty());
}

TEST_F(MainFormTest, ABrokenFileGivesTheBadIconTheSoundAndTextEleven) {
    test::Program p;
    test::WriteJPEG(path("good.jpg"), 40, 30);
    // Thirty bytes that begin like a JPEG and go on as text, so the file is taken for a JPEG but
    // cannot be decoded.
    writeFile("broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 this is not really a JPEG", 30));
    clickFile(p, "good.jpg");
    clickFile(p, "broken.jpg");
    EXPECT_EQ(p.form().WindowIconName(), "XBADICON");
    ASSERT_EQ(p.services.Sounds.size(), 1u);
    EXPECT_EQ(p.services.Sounds[0], TSound::CriticalStop);
    ASSERT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(11));
    EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(p.services.Messages[0].Buttons, TMsgDlgButtons(mbOK));
    // A failed load from the list drops the previous picture, unlike a failed drop below, while
    // the title already names the broken file.
    EXPECT_EQ(p.form().Image1->Picture().Graphic(), nullptr);
    EXPECT_EQ(p.form().windowTitle(), "Zapic - " + path("broken.jpg"));
    // The bad-file icon stands until the idle timer's next tick.
    p.form().Timer1Timer(p.form().Timer1);
    EXPECT_EQ(p.form().WindowIconName(), "XIDLE");
}

TEST_F(MainFormTest, ADamagedJPEGShowsWhatDecodedWithAWarningInTheStatusBar) {
    test::WriteJPEG(path("good.jpg"), 40, 30);
    QFile good(path("good.jpg"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // FF DA is the JPEG start-of-scan marker; cutting halfway through the data after it keeps all
    // headers whole and loses part of the picture.
    const qsizetype scan = bytes.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    writeFile("cut.jpg", bytes.left(scan + (bytes.size() - scan) / 2)); // half its scan is lost
    test::Program p;
    // The same file is opened both ways in one program; opening the good one afterwards must clear
    // the warning each time.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "clicked in the list");
        if (drop)
            p.form().FileDrag1->HandleDrop({path("cut.jpg")});
        else
            clickFile(p, "cut.jpg");
        EXPECT_TRUE(p.services.Messages.empty());
        EXPECT_EQ(p.form().WindowIconName(), "MAINICON");
        EXPECT_EQ(p.form().NaturalWidth, 40);
        EXPECT_EQ(p.form().NaturalHeight, 30);
        // A partial decode shows the picture with text 240 in the fourth panel and raises no
        // message box.
        EXPECT_EQ(panel(p, 3), p.form().GetLangText(240));
        EXPECT_FALSE(panel(p, 3).isEmpty());
        if (drop)
            p.form().FileDrag1->HandleDrop({path("good.jpg")});
        else
            clickFile(p, "good.jpg");
        EXPECT_EQ(panel(p, 3), "");
    }
}

TEST_F(MainFormTest, ADropThatDoesNotOpenGivesItsMessageAndKeepsThePicture) {
    test::Program p;
    test::WriteJPEG(path("shown.jpg"), 50, 40);
    p.form().FileDrag1->HandleDrop({path("shown.jpg")});
    ASSERT_TRUE(p.services.Messages.empty());
    EXPECT_EQ(p.form().windowTitle(), "Zapic - " + path("shown.jpg") + " (dropped file)");
    const TGraphic* shown = p.form().Image1->Picture().Graphic();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Width(), 50);

    // A damaged JPEG, text, and a format known but not shown: each with its own message.
    writeFile("broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 this is not really a JPEG", 30));
    writeFile("notes.txt", "hello");
    writeFile("layers.psd", QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14));
    // Each failure has its own text: 0 for a damaged file, 252 for content of no known format and
    // 251, with the format's name filled in, for a format recognised but not shown.
    const struct {
        const char* name;
        QString message;
    } cases[] = {{"broken.jpg", p.form().GetLangText(0)},
                 {"notes.txt", p.form().GetLangText(252)},
                 {"layers.psd", p.form().GetLangText(251).arg("PSD")}};
    ASSERT_TRUE(cases[2].message.contains("PSD"));
    for (const auto& c : cases) {
        const char* name = c.name;
        // ClearRecords empties the messages and sounds of the previous case, so each drop is
        // counted alone.
        p.services.ClearRecords();
        p.form().FileDrag1->HandleDrop({path(name)});
        ASSERT_EQ(p.services.Messages.size(), 1u) << name;
        EXPECT_EQ(p.services.Messages[0].Text, c.message);
        EXPECT_EQ(p.services.Sounds, std::vector<TSound>{TSound::CriticalStop});
        EXPECT_EQ(p.form().WindowIconName(), "XBADICON");
        // The graphic must be the very same object as before: a failed drop leaves the shown
        // picture untouched.
        EXPECT_EQ(p.form().Image1->Picture().Graphic(), shown);
        EXPECT_EQ(p.form().windowTitle(), "Zapic - " + path("shown.jpg") + " (dropped file)");
        EXPECT_EQ(p.form().NaturalWidth, 50);
    }
}

TEST_F(MainFormTest, DroppingThreeFilesFromTheDesktopOpensTheFirst) {
    test::Program p;
    p.form().show();
    // Drops keep arriving after full screen was switched on and off.
    p.form().SpeedButton2Click(p.form().FullScrBtn);
    p.form().SpeedButton2Click(p.form().FullScrBtn);
    EXPECT_FALSE(p.form().FullScreen);
    test::WriteJPEG(path("one.jpg"), 21, 11);
    test::WriteJPEG(path("two.jpg"), 22, 12);
    test::WriteJPEG(path("three.jpg"), 23, 13);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("one.jpg")), QUrl::fromLocalFile(path("two.jpg")),
                  QUrl::fromLocalFile(path("three.jpg"))});
    // The drag must be accepted on entry before the drop is delivered, as with a real drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&p.form(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&p.form(), &drop);
    EXPECT_EQ(p.form().FileDrag1->FileCount(), 3);
    EXPECT_EQ(p.form().NaturalWidth, 21);
    EXPECT_EQ(p.form().NaturalHeight, 11);
    // The title ends with text 8, the same suffix the earlier drop test compares in English.
    EXPECT_EQ(p.form().windowTitle(), "Zapic - " + path("one.jpg") + p.form().GetLangText(8));
    EXPECT_TRUE(p.form().CurrentFile.isEmpty()); // a drop does not change the current file
    p.form().hide();
}

TEST_F(MainFormTest, TheCommandLinePictureIsOpenedAtTheFirstShow) {
    test::WriteJPEG(path("arg.jpg"), 300, 200);
    test::Program p(TStartup{QString(), path("arg.jpg")});
    // Before the first show the command-line file only waits and the settings are not yet read;
    // showing does both.
    EXPECT_TRUE(p.form().CommandLinePending);
    EXPECT_FALSE(p.form().SettingsLoaded);
    p.form().show();
    EXPECT_FALSE(p.form().CommandLinePending);
    EXPECT_TRUE(p.form().SettingsLoaded);
    EXPECT_EQ(p.form().windowTitle(), "Zapic - " + path("arg.jpg"));
    EXPECT_EQ(p.form().NaturalWidth, 300);
    EXPECT_EQ(p.form().NaturalHeight, 200);
    EXPECT_TRUE(p.form().Image1->AutoSize());
    EXPECT_EQ(panel(p, 0), "300 x 200");
    p.form().hide();

    // A command-line file that cannot be opened keeps the logo and the shown title; the box
    // names the file.
    test::Program bad(TStartup{QString(), path("missing.jpg")});
    bad.form().show();
    ASSERT_EQ(bad.services.Messages.size(), 1u);
    EXPECT_EQ(bad.services.Messages[0].Text,
              path("missing.jpg") + " could not be opened.\n\n" + bad.form().GetLangText(11));
    EXPECT_EQ(bad.form().windowTitle(), "Zapic - Image Viewer");
    EXPECT_EQ(bad.form().Image1->Picture().Width(), 200);
    bad.form().hide();
}

TEST_F(MainFormTest, TheFileListFiltersWithoutRegardToCaseAndSortsNaturally) {
    test::Program p;
    // The files hold only "x", so the list filters by extension, not content; e.jpe stays out
    // because the All pictures mask lacks it.
    for (const char* name : {"a10.jpg", "a2.jpg", "B.JPEG", "c.GIF", "d.bmp", "notes.txt", "e.jpe"}) writeFile(name, "x");
    p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    // Natural order puts a2 before a10, and case is ignored both in matching masks and in sorting.
    EXPECT_EQ(p.form().RzFileListBox1->Items(), QStringList({"a2.jpg", "a10.jpg", "B.JPEG", "c.GIF", "d.bmp"}));
    EXPECT_EQ(panel(p, 2), "5 files");
    p.form().FilterComboBox1->setCurrentIndex(3); // after "All pictures" and "All Bitmaps": JPEG
    EXPECT_EQ(p.form().RzFileListBox1->Items(), QStringList({"a2.jpg", "a10.jpg", "B.JPEG"}));
    EXPECT_EQ(panel(p, 2), "3 files");
    // A folder that does not exist throws EInOutError and leaves the file list on the folder it
    // had.
    EXPECT_THROW(p.form().RzDirectoryListBox1->SetDirectory(path("no-such-folder")), EInOutError);
    EXPECT_EQ(p.form().RzFileListBox1->Directory(), dir.path());
}

TEST_F(MainFormTest, AllPicturesComesFirstAndEveryFormatOpensByItsContent) {
    test::Program p;
    // The first two words of the first entry are text 250.
    EXPECT_EQ(p.form().FilterComboBox1->itemText(0).section(QLatin1Char(' '), 0, 1), p.form().GetLangText(250));
    for (const char* ext : {"*.bmp", "*.jpg", "*.gif", "*.png", "*.webp", "*.tif", "*.tiff", "*.jxl", "*.ico"})
        EXPECT_TRUE(p.form().FilterComboBox1->Mask().split(QLatin1Char(';')).contains(QLatin1String(ext))) << ext;
    // A format left out of the registry must not appear in the mask.
    EXPECT_FALSE(p.form().FilterComboBox1->Mask().contains(QLatin1String("wmf")));

    // A PNG with a clear left column, once under its own name and once named as a JPEG.
    TBitmap b(8, 6, TPixelFormat::pf32bit);
    b.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* px = b.ScanLine(y) + 4 * x;
            px[0] = 20, px[1] = 120, px[2] = 220, px[3] = x == 0 ? 0 : 255;
        }
    TPNGImage png;
    png.Assign(b);
    png.SaveToFile(QFile::encodeName(path("clear.png")).toStdString());
    // The same PNG bytes under a .jpg name: the format must be found from the content, not the
    // extension.
    png.SaveToFile(QFile::encodeName(path("renamed.jpg")).toStdString());
    p.form().ScrollBox1->SetColor(RGB(0, 0, 255));
    for (const char* name : {"clear.png", "renamed.jpg"}) {
        SCOPED_TRACE(name);
        clickFile(p, name);
        EXPECT_TRUE(p.services.Messages.empty());
        EXPECT_EQ(p.form().NaturalWidth, 8);
        EXPECT_EQ(p.form().NaturalHeight, 6);
        // Painted over the pane's colour, which follows when it changes.
        const TBitmap* shown = p.form().Image1->DisplayBitmap();
        ASSERT_NE(shown, nullptr);
        // Column 0 shows the pane colour through the clear pixels; column 4 is the opaque colour,
        // red 220, green 120, blue 20, from bytes written in blue-green-red-alpha order.
        EXPECT_EQ(shown->PixelColor(0, 2), RGB(0, 0, 255));
        EXPECT_EQ(shown->PixelColor(4, 2), RGB(220, 120, 20));
        p.form().ScrollBox1->SetColor(RGB(255, 255, 0));
        EXPECT_EQ(p.form().Image1->DisplayBitmap()->PixelColor(0, 2), RGB(255, 255, 0));
        p.form().ScrollBox1->SetColor(RGB(0, 0, 255));
    }
    // In the list, content of no known format and a format not shown say so.
    writeFile("text.png", "not a picture at all");
    // A PSD signature under a .tif name: the message names the format found in the content.
    writeFile("layers.tif", QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14));
    clickFile(p, "text.png");
    ASSERT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(252));
    clickFile(p, "layers.tif");
    // Messages accumulate across clicks, so the second failure is the second entry.
    ASSERT_EQ(p.services.Messages.size(), 2u);
    EXPECT_EQ(p.services.Messages[1].Text, p.form().GetLangText(251).arg("PSD"));
    EXPECT_EQ(p.form().WindowIconName(), "XBADICON");
}

TEST_F(MainFormTest, TheFolderTreeKeepsTheCurrentFolderInViewWhileTheFoldersAboveItAreListed) {
    // Forty folders sort before the way down: listing them pushes the current one down.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("z/deep")));
    test::Program p;
    p.form().show();
    TDirectoryListBox& tree = *p.form().RzDirectoryListBox1;
    tree.SetDirectory(path("z/deep"));
    auto inView = [&] {
        const QModelIndex current = tree.currentIndex();
        const auto* model = static_cast<const TFolderTreeModel*>(tree.model());
        return current.isValid() && model->filePath(current) == path("z/deep") &&
               tree.viewport()->rect().contains(tree.visualRect(current));
    };
    // The tree lists in the background, so the test waits up to five seconds for the current
    // folder to be selected and inside the viewport.
    ASSERT_TRUE(QTest::qWaitFor(inView, 5000));
    // The listings of the folders above end in the background and push it down again; once they
    // are done the folder is back in view (a last listing may still be followed by its reveal).
    QTest::qWait(500);
    EXPECT_TRUE(QTest::qWaitFor(inView, 2000));
}

} // namespace
} // namespace zapic
