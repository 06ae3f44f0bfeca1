/*
 * Tests the configuration dialog itself. The checks cover the texts loaded at creation, the page
 * kept between openings, Cancel restoring every option, the separate WebP options, and which way
 * of closing applies the chosen colour. They also cover where the playlist is read from and
 * written to. Each test gets its form from the fixture's setup(). OK (Button2), Cancel (Button1)
 * and the title bar (close()) are compared case by case.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "config/color_button.h"
#include "config/play_list_box.h"
#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "tests/config/config_fixtures.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

using SetupFormTest = test::ConfigTest;

TEST_F(SetupFormTest, CreationLoadsTheTextsAndTheFirstOpeningShowsTheSlideshowPage) {
    TSetupForm& s = setup();
    // The form's size and texts are checked before it is ever shown.
    EXPECT_EQ(s.size(), QSize(457, 339));
    EXPECT_EQ(s.EntriesSuffix, " entries");
    EXPECT_EQ(s.NoEntriesText, "No Entries");
    EXPECT_EQ(s.AssocDoneSuffix, " files now open with Zapic.");
    EXPECT_EQ(s.UseScanner->text(), "Enable TWAIN Scanning");
    EXPECT_EQ(s.Autoslide->text(), "Run Automatically");
    EXPECT_EQ(s.PLclear->toolTip(), "Clear");
    EXPECT_EQ(s.Button2->text(), "&OK");
    EXPECT_EQ(s.SlideDelay->value(), 5);
    EXPECT_EQ(s.JPEGquality->value(), 85);

    s.show();
    EXPECT_EQ(s.PageControl1->currentWidget(), s.Slideshow);
    EXPECT_EQ(s.windowTitle(), "Zapic - Configure");
    EXPECT_EQ(s.entries->text(), "0 entries");
    // The label shows the slider's value and follows each change.
    EXPECT_EQ(s.Label7->text(), "Compression Quality  (85%)");
    s.JPEGquality->setValue(40);
    EXPECT_EQ(s.Label7->text(), "Compression Quality  (40%)");

    s.PageControl1->setCurrentWidget(s.General);
    EXPECT_EQ(s.windowTitle(), "Zapic - General");
    s.close();
    s.show();
    // Closing keeps the page that was last active for the next opening.
    EXPECT_EQ(s.PageControl1->currentWidget(), s.General) << "the page last used stays active";
    s.close();
}

// Every option on the dialog's pages as it stands: each check box, slider and number field.
QStringList OptionValues(TSetupForm& s) {
    // Each widget gives one "name=value" string in findChildren order, so two snapshots are equal
    // only when every value matches.
    QStringList values;
    const QTabWidget* pages = s.PageControl1;
    for (QCheckBox* box : pages->findChildren<QCheckBox*>()) values << box->objectName() + QLatin1Char('=') + QString::number(box->isChecked());
    for (QSlider* slider : pages->findChildren<QSlider*>()) values << slider->objectName() + QLatin1Char('=') + QString::number(slider->value());
    for (QSpinBox* spin : pages->findChildren<QSpinBox*>()) values << spin->objectName() + QLatin1Char('=') + QString::number(spin->value());
    return values;
}

TEST_F(SetupFormTest, CancelPutsEveryOptionBack) {
    main().show(); // ties the scanner switch to the acquire commands
    TSetupForm& s = setup();
    s.Autoslide->setChecked(true);
    s.show();
    EXPECT_TRUE(s.SlideDelay->isEnabled());
    const QStringList before = OptionValues(s);
    // This guard makes sure the snapshot includes the defaults that the changes below must alter.
    ASSERT_TRUE(before.contains("PlayAnimationsBox=1") && before.contains("WebPquality=75")) << before.join(' ').toStdString();

    s.Autoslide->click();
    EXPECT_FALSE(s.SlideDelay->isEnabled()) << "unticking greys out the delay at once";
    for (QCheckBox* box : s.PageControl1->findChildren<QCheckBox*>())
        if (box != s.Autoslide) box->click();
    // Every slider is moved to a different value: to 20 unless it already holds 20, in which case
    // to 30.
    for (QSlider* slider : s.PageControl1->findChildren<QSlider*>()) slider->setValue(slider->value() == 20 ? 30 : 20);
    s.SlideDelay->setValue(10);
    EXPECT_TRUE(main().Aquire1->isEnabled()) << "the scanner switch takes effect at the click";
    ASSERT_NE(OptionValues(s), before);
    s.Button1->click();

    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(OptionValues(s), before);
    EXPECT_TRUE(s.SlideDelay->isEnabled());
    EXPECT_FALSE(main().Aquire1->isEnabled()) << "and the acquire commands follow it back";
    // Cancel puts the slider back without relabelling it; the label catches up on the next show.
    EXPECT_EQ(s.Label7->text(), "Compression Quality  (20%)") << "putting the slider back does not relabel it";
    s.show();
    EXPECT_EQ(s.Label7->text(), "Compression Quality  (85%)");
    s.close();
}

TEST_F(SetupFormTest, TheWebPOptionsAreTheirOwn) {
    TSetupForm& s = setup();
    s.show();
    EXPECT_EQ(s.WebPquality->value(), 75);
    EXPECT_EQ(s.Label8->text(), "Compression Quality  (75%)");
    s.WebPquality->setValue(60);
    EXPECT_EQ(s.Label8->text(), "Compression Quality  (60%)");
    EXPECT_EQ(s.JPEGquality->value(), 85) << "the JPEG quality stays";
    // The WebP quality reads from its own slider, separate from the JPEG quality.
    EXPECT_EQ(s.WebPQuality(), 60);
    EXPECT_FALSE(s.WebPLossless());
    s.WebPLosslessBox->setChecked(true);
    EXPECT_TRUE(s.WebPLossless());
    // Lossless greys out the quality slider; unticking enables it again.
    EXPECT_FALSE(s.WebPquality->isEnabled()) << "a lossless picture has no quality to choose";
    s.WebPLosslessBox->setChecked(false);
    EXPECT_TRUE(s.WebPquality->isEnabled());
    s.close();
}

TEST_F(SetupFormTest, OkAndTheTitleBarKeepTheChangedDelay) {
    TSetupForm& s = setup();
    // The delay keeps its changed value after both OK and the title bar.
    for (bool byOk : {true, false}) {
        s.show();
        s.SlideDelay->setValue(byOk ? 10 : 12);
        if (byOk) {
            s.Button2->click();
        } else {
            s.close();
        }
        EXPECT_FALSE(s.isVisible());
        EXPECT_EQ(s.SlideDelay->value(), byOk ? 10 : 12);
    }
}

TEST_F(SetupFormTest, TheChosenColourReachesThePaneOnlyThroughOk) {
    TSetupForm& s = setup();
    main().ScrollBox1->SetColor(RGB(1, 2, 3));
    struct Case {
        const char* way;
        TColor expected;
    } cases[] = {{"cancel", RGB(1, 2, 3)}, {"title bar", RGB(1, 2, 3)}, {"ok", RGB(200, 100, 50)}};
    for (const Case& c : cases) {
        s.show();
        // At each opening the button starts from the pane's current colour.
        EXPECT_EQ(s.CB1->Color(), main().ScrollBox1->Color()) << c.way << ": the button shows the pane's colour";
        services.ColorAnswers.push_back(QColor(200, 100, 50));
        s.CB1->click();
        EXPECT_EQ(s.CB1->Color(), RGB(200, 100, 50));
        const std::string way = c.way;
        if (way == "cancel") s.Button1->click();
        if (way == "title bar") s.close();
        if (way == "ok") s.Button2->click();
        EXPECT_EQ(main().ScrollBox1->Color(), c.expected) << c.way;
    }
    ASSERT_FALSE(services.ColorRequests.empty());
    // The colour dialog is offered the pane's colour as its starting colour.
    EXPECT_EQ(services.ColorRequests.front(), QColor(1, 2, 3));
}

TEST_F(SetupFormTest, TheDefaultPlaylistIsTheUsersOwnAndTheProgramsCopyOnlyStandsIn) {
    const QByteArray shipped = "/p/c.jpg\r\n/p/a.jpg\r\n/p/b.jpg\r\n";
    // Only the program's copy exists, so it stands in until the user's copy is written.
    WriteBytes(programFile("playlist.zpl"), shipped);
    TSetupForm& s = setup();
    s.show();
    EXPECT_EQ(s.PlayList->Items(), QStringList({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"})) << "no user copy yet";
    EXPECT_EQ(s.entries->text(), "3 entries");
    s.PlayList->item(0)->setSelected(true);
    s.Pldelfile->click();
    s.Button1->click();
    EXPECT_FALSE(s.isVisible());
    // The remaining entries are written to the user's file, sorted and ending in CR LF.
    EXPECT_EQ(ReadBytes(userPlaylist()), "/p/b.jpg\r\n/p/c.jpg\r\n") << "Cancel still saves the playlist";
    EXPECT_EQ(ReadBytes(programFile("playlist.zpl")), shipped) << "the program folder is never written";

    // From now on the user's copy is the one read.
    WriteBytes(userPlaylist(), "/u/z.jpg\r\n");
    s.show();
    EXPECT_EQ(s.PlayList->Items(), QStringList({"/u/z.jpg"}));
    s.Button2->click();
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(services.Exceptions.empty());
}

TEST_F(SetupFormTest, AFailedWriteIsReportedAndOnlyCancelClosesTheDialog) {
    // A folder where the file should be: the file cannot be created.
    ASSERT_TRUE(QDir().mkpath(userPlaylist()));
    TSetupForm& s = setup();
    struct Case {
        const char* way;
        bool closes;
    };
    for (const Case& c : {Case{"ok", false}, Case{"title bar", false}, Case{"cancel", true}}) {
        SCOPED_TRACE(c.way);
        services.ClearRecords();
        s.show();
        s.SlideDelay->setValue(9);
        const std::string way = c.way;
        if (way == "ok") s.Button2->click();
        if (way == "title bar") s.close();
        if (way == "cancel") s.Button1->click();
        ASSERT_EQ(services.Exceptions.size(), 1u);
        EXPECT_EQ(services.Exceptions[0], "Cannot create file " + userPlaylist());
        // OK and the title bar keep the dialog open after the failure; only Cancel closes it.
        EXPECT_EQ(s.isVisible(), !c.closes);
    }
    // Cancel has put the delay back to its default of 5.
    EXPECT_EQ(s.SlideDelay->value(), 5) << "Cancel has put the options back";
    // Once the file can be written, OK closes again.
    ASSERT_TRUE(QDir().rmdir(userPlaylist()));
    s.show();
    s.Button2->click();
    EXPECT_FALSE(s.isVisible());
}

} // namespace
} // namespace zapic
