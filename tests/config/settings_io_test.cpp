/*
 * Tests how settings are read at the main window's first show and written at a close, at OK in the
 * dialog and at the session's end. The store is a registry-style key kept in a file under the
 * scratch configuration folder. The fixture's Start() begins a new run, so close, Start and show
 * check a round trip. editStore changes stored values between runs to feed in odd or broken data.
 * A failed read is expected to show one information message with an exclamation sound, as
 * messageShown checks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>

#include "config/color_button.h"
#include "config/settings_io.h"
#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/settings_store.h"
#include "tests/config/config_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/scroll_box.h"
#include "ui/status_bar.h"

namespace zapic {
namespace {

class SettingsTest : public test::ConfigTest {
protected:
    // The path is encoded for the file system because TRegistry takes a std::string.
    std::string store() const { return QFile::encodeName(settingsFile()).toStdString(); }

    // Changes one stored value of a key written by a normal close.
    template <typename F>
    void editStore(F&& edit) {
        // OpenKey with create false needs a key already written by an earlier close. A failed
        // ASSERT returns from this helper without calling edit.
        TRegistry reg(store());
        reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(reg.OpenKey(kSettingsKey, false));
        edit(reg);
        reg.CloseKey();
    }
    // Showing first matters: the close is what writes the store.
    void closeOnce() {
        main().show();
        main().close();
    }
    bool messageShown() {
        // Holds only for exactly one message with that text, type and button, and exactly one
        // exclamation sound.
        return services.Messages.size() == 1 && services.Messages[0].Text == main().GetLangText(1) &&
               services.Messages[0].Type == TMsgDlgType::mtInformation && services.Messages[0].Buttons == mbOK &&
               services.Sounds == std::vector<TSound>{TSound::Exclamation};
    }
};

// The window's first-run place and size are the main window's own test (first_run_test.cpp).
TEST_F(SettingsTest, FirstRunWithoutAKeyTakesTheFirstRunDefaultsSilently) {
    // No store exists, so the defaults apply with no message or sound.
    main().show();
    EXPECT_TRUE(services.Messages.empty());
    EXPECT_TRUE(services.Sounds.empty());
    EXPECT_TRUE(main().ZoomFit->isChecked());
    EXPECT_EQ(main().ScrollBox1->Color(), clBlack);
    EXPECT_FALSE(main().Panel2->isHidden());
    EXPECT_EQ(setup().JPEGquality->value(), 85);
    EXPECT_EQ(setup().SlideDelay->value(), 5);
    // Showing reads the store and must not create it.
    EXPECT_FALSE(QFile::exists(settingsFile())) << "reading makes no key";
}

TEST_F(SettingsTest, EveryValueComesBackInTheNextRun) {
    QDir(scratchDir.path()).mkdir("last");
    main().show();
    main().move(40, 50);
    main().resize(700, 500);
    main().Zoom200->setChecked(true);
    main().ScrollBox1->SetColor(RGB(10, 20, 30));
    main().RzDirectoryListBox1->SetDirectory(scratch("last"));
    main().Splitter2->setSizes({500, 180});
    main().Splitter1->setSizes({150, 200});
    // Both sizes are read after the splitters are set, because setSizes decides these panel sizes.
    // They are compared after the next run restores them.
    const int size1 = main().Panel4->height(), size2 = main().Panel2->width();
    TSetupForm& s = setup();
    for (QCheckBox* box : {s.Autoslide, s.loop, s.fitslides, s.showpath, s.useplaylist, s.randplaylist, s.UseScanner, s.KeepZoomBox,
                           s.JPEGProEnc, s.JPEGGray, s.WebPLosslessBox})
        box->setChecked(true);
    s.PlayAnimationsBox->setChecked(false); // on by default
    s.SlideDelay->setValue(17);
    s.JPEGquality->setValue(42);
    s.WebPquality->setValue(33);
    s.PlaylistFileName = scratch("mine.zpl");
    main().close();
    EXPECT_TRUE(services.Exceptions.empty());

    // Start begins a new run, which reads the store when the window is first shown.
    Start();
    main().show();
    EXPECT_TRUE(services.Messages.empty());
    EXPECT_EQ(main().pos(), QPoint(40, 50));
    EXPECT_EQ(main().size(), QSize(700, 500));
    EXPECT_FALSE(main().isMaximized());
    EXPECT_TRUE(main().Zoom200->isChecked());
    EXPECT_EQ(main().ScrollBox1->Color(), RGB(10, 20, 30));
    EXPECT_EQ(main().RzDirectoryListBox1->Directory(), scratch("last"));
    EXPECT_EQ(main().Panel2->width(), size2);
    EXPECT_EQ(main().Panel4->height(), size1);
    TSetupForm& t = setup();
    for (QCheckBox* box : {t.Autoslide, t.loop, t.fitslides, t.showpath, t.useplaylist, t.randplaylist, t.UseScanner, t.KeepZoomBox,
                           t.JPEGProEnc, t.JPEGGray, t.WebPLosslessBox})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(t.WebPquality->value(), 33);
    EXPECT_FALSE(t.PlayAnimationsBox->isChecked());
    EXPECT_EQ(t.SlideDelay->value(), 17);
    EXPECT_EQ(t.JPEGquality->value(), 42);
    EXPECT_EQ(t.PlaylistFileName, scratch("mine.zpl"));
    EXPECT_TRUE(main().Aquire1->isEnabled()) << "the stored scanner switch reaches the acquire commands";

    TRegistry reg(store());
    reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kSettingsKey));
    // The version is kept as binary data and is compared byte for byte.
    EXPECT_EQ(reg.ReadBinaryData("Version"), (std::vector<uint8_t>{0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x03, 0x40}));
    const std::vector<std::string> order = {"Version", "ssauto", "sscont", "ssfitslides", "ssshowpath", "ssuseplaylist",
                                            "ssrndplaylist", "usescanner", "JPEGprogressive", "JPEGgrayscale",
                                            "JPEGquality", "ssdelay", "ssplaylist", "zoom", "bgcolor", "size1", "size2",
                                            "hideff", "LastDir", "wy", "wx", "ww", "wh", "Maximized", "keepzoom",
                                            "playanim", "WebPquality", "WebPlossless"};
    // The expected value names are listed in a fixed order, so adding or moving a value changes
    // this list.
    EXPECT_EQ(reg.GetValueNames(), order);
}

TEST_F(SettingsTest, OddStoredValuesAreClampedOrIgnored) {
    // A normal close writes the key first, so editStore finds it.
    closeOnce();
    editStore([](TRegistry& reg) {
        reg.WriteInteger("zoom", 75);
        reg.WriteInteger("ssdelay", 60);
        reg.WriteInteger("JPEGquality", 0);
        reg.WriteBool("hideff", false);
    });
    Start();
    main().show();
    EXPECT_TRUE(services.Messages.empty());
    // 75 is not an offered zoom step: no zoom item is checked from it, and Zoom100 stays checked.
    EXPECT_TRUE(main().Zoom100->isChecked()) << "zoom 75 checks nothing";
    // Out-of-range numbers are clamped: a delay of 60 becomes 30, and a quality of 0 becomes 1.
    EXPECT_EQ(setup().SlideDelay->value(), 30);
    EXPECT_EQ(setup().JPEGquality->value(), 1);
    // hideff false hides the panel, and the menu item's text changes to match.
    EXPECT_TRUE(main().Panel2->isHidden());
    EXPECT_EQ(main().HideFileselector1->text(), main().GetLangText(15));
}

TEST_F(SettingsTest, AnUnreadableValueStopsTheReadingWithOneMessage) {
    struct Case {
        const char* name;
        std::function<void(TRegistry&)> edit;
        bool laterApplied; // whether "bgcolor" (read late) was applied
    } cases[] = {
        {"deleted LastDir folder", [&](TRegistry& r) { r.WriteString("LastDir", scratch("gone").toStdString()); }, true},
        {"flag stored as text", [](TRegistry& r) { r.WriteString("ssauto", "1"); }, false},
        {"missing integer", [](TRegistry& r) { r.DeleteValue("JPEGquality"); }, false},
    };
    for (const Case& c : cases) {
        Start();
        // A colour other than the default black shows whether the stored bgcolor was reached
        // before the reading stopped.
        main().ScrollBox1->SetColor(RGB(9, 9, 9));
        setup().Autoslide->setChecked(false);
        // Sized once shown: without settings the first show takes the first-run size.
        main().show();
        main().resize(600, 400);
        main().close();
        // The three edits break the store in three ways: a folder that no longer exists, a flag
        // stored as text, and a deleted integer.
        editStore(c.edit);
        Start();
        main().show();
        EXPECT_TRUE(messageShown()) << c.name;
        EXPECT_EQ(main().size(), QSize(600, 400)) << c.name << ": values before the failure stay applied";
        EXPECT_EQ(main().ScrollBox1->Color(), c.laterApplied ? RGB(9, 9, 9) : clBlack) << c.name;
    }
}

TEST_F(SettingsTest, AMaximisedCloseStoresTheRestoredPlacementToo) {
    main().show();
    main().move(30, 40);
    main().resize(640, 480);
    // The client area is stored, the kind the next start places the window by.
    const QRect client = main().geometry();
    main().showMaximized();
    ASSERT_TRUE(main().isMaximized());
    main().close();

    TRegistry reg(store());
    reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kSettingsKey));
    // The maximised flag is stored along with the normal placement, 640×480 at the client
    // position.
    EXPECT_TRUE(reg.ReadBool("Maximized"));
    EXPECT_EQ(reg.ReadInteger("wx"), client.x());
    EXPECT_EQ(reg.ReadInteger("wy"), client.y());
    EXPECT_EQ(reg.ReadInteger("ww"), 640);
    EXPECT_EQ(reg.ReadInteger("wh"), 480);
    reg.CloseKey();

    Start();
    main().show();
    EXPECT_TRUE(services.Messages.empty()) << "a key written by a maximised run reads completely";
    EXPECT_TRUE(main().isMaximized());
    // Leaving the maximised state returns to the stored normal geometry.
    main().showNormal();
    EXPECT_EQ(main().size(), QSize(640, 480));
    EXPECT_EQ(main().geometry(), client) << "back where it was, not a frame off";
}

TEST_F(SettingsTest, ADamagedStoreIsReportedOnceAndReplacedAtTheNextClose) {
    // "zz" is not a valid dword, so reading fails.
    WriteBytes(settingsFile(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holmvarde\\Zapic]\n\"wy\"=dword:zz\n");
    main().show();
    EXPECT_TRUE(messageShown());
    // This close writes a fresh store over the damaged file, so the next run reads it without a
    // message.
    main().close();
    Start();
    main().show();
    EXPECT_TRUE(services.Messages.empty());
}

TEST_F(SettingsTest, AKeyThatCannotBeCreatedStoresNothingSilently) {
    // A file where the store's folder should be: the key can be neither opened nor created.
    WriteBytes(configDir.filePath("Holmvarde"), "not a folder");
    main().show();
    main().close();
    EXPECT_FALSE(main().isVisible());
    EXPECT_TRUE(services.Exceptions.empty()) << "nothing is stored, silently";
}

} // namespace
} // namespace zapic

namespace zapic {
namespace {

class SettingsWrittenTest : public SettingsTest {
protected:
    int storedDelay() {
        TRegistry reg(store());
        reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
        // -1 means the key cannot be opened, that is, nothing has been written yet.
        if (!reg.OpenKeyReadOnly(kSettingsKey)) return -1;
        return reg.ReadInteger("ssdelay");
    }
};

// OK in the configuration dialog stores what it confirms at once; Cancel and the title bar
// store nothing.
TEST_F(SettingsWrittenTest, OkInTheConfigurationDialogWritesTheStore) {
    main().show();
    TSetupForm& s = setup();
    struct Case {
        const char* way;
        int delay;
        int stored;
    } cases[] = {{"cancel", 11, -1}, {"title bar", 12, -1}, {"ok", 9, 9}, {"cancel after ok", 3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        s.show();
        s.SlideDelay->setValue(c.delay);
        const std::string way = c.way;
        if (way == "ok") {
            // The queued colour answers the dialog raised by CB1; OK then applies it and stores
            // it.
            services.ColorAnswers.push_back(QColor(200, 100, 50));
            s.CB1->click();
            s.Button2->click();
        } else if (way == "title bar") {
            s.close();
        } else {
            s.Button1->click();
        }
        EXPECT_FALSE(s.isVisible());
        EXPECT_EQ(storedDelay(), c.stored);
    }
    EXPECT_TRUE(main().isVisible()) << "nothing here closed the program";
    TRegistry reg(store());
    reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kSettingsKey));
    // The colour is cast to int32_t to match the signed integer that ReadInteger returns.
    EXPECT_EQ(reg.ReadInteger("bgcolor"), int32_t(RGB(200, 100, 50))) << "the colour OK applied is stored with it";
}

// The session's end: the settings are written without a question about an unsaved picture, and
// only once they have been read, so that the stored ones are never replaced by defaults.
TEST_F(SettingsWrittenTest, TheSessionsEndWritesReadSettingsWithoutAsking) {
    main().show();
    setup().SlideDelay->setValue(13);
    main().ImageUnsaved = true; // as after a scan
    // SessionEnding writes the store but leaves the window open.
    windows->SessionEnding();
    EXPECT_EQ(storedDelay(), 13) << "announced: written";
    EXPECT_TRUE(main().isVisible()) << "an announcement closes nothing";

    setup().SlideDelay->setValue(14);
    // EndSession closes the window and writes again. It asks nothing, even with an unsaved
    // picture.
    windows->EndSession();
    EXPECT_FALSE(main().isVisible());
    EXPECT_TRUE(services.Messages.empty()) << "no one may be there to answer";
    EXPECT_TRUE(services.SaveRequests.empty());
    EXPECT_EQ(storedDelay(), 14);

    // Ended before the first show read them: the stored settings stay.
    Start();
    setup().SlideDelay->setValue(1);
    windows->SessionEnding();
    windows->EndSession();
    EXPECT_EQ(storedDelay(), 14);
}

} // namespace
} // namespace zapic
