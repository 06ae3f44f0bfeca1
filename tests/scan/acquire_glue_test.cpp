// The acquisition in the main window: the picture and the unsaved flag change only when a page
// arrives, an unsaved scan is offered for saving first, and the scanner commands follow
// "Enable TWAIN Scanning" and a running scan.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/settings_store.h"
#include "scan/acquire_glue.h"
#include "scan/packed_dib.h"
#include "tests/mainwindow/app_fixtures.h"
#include "tests/scan/scan_fixtures.h"
#include "ui/image_control.h"
#include "ui/status_bar.h"

namespace zapic::test {
namespace {

// Each test starts with a 40 x 30 bitmap on screen at 100% zoom with a natural size of 40 x 30.
// This lets the tests tell whether an acquisition replaced it.
class Acquisition : public ::testing::Test {
protected:
    Acquisition() {
        form().Zoom100->setChecked(true);
        // An earlier picture on screen, 40 x 30.
        form().Image1->Picture().SetGraphic(std::make_unique<TBitmap>(40, 30));
        form().NaturalWidth = 40;
        form().NaturalHeight = 30;
    }
    TMainForm& form() { return program.form(); }
    // Puts the kit into the main window; returns it (owned by the window now).
    TSaneScanKit& Install(KitUnderTest& k) {
        // The raw pointer is taken before ownership moves into the window, and it stays usable
        // while the window holds the kit.
        TSaneScanKit* kit = k.Kit.get();
        InstallScanKit(form(), std::move(k.Kit));
        return *kit;
    }
    QAbstractButton* setupButton(const char* name) {
        // Looks up a button on the setup form by object name. The callers assert that it was
        // found.
        return form().Forms().SetupForm->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    Program program;
};

// A 25 x 30 scan area at 254 dpi (10 pixels per millimetre) must give a 250 x 300 picture. The
// test checks this size in the picture, the natural size and the status bar.
TEST_F(Acquisition, AColourScanShowsInImage1WithItsSize) {
    KitUnderTest k = SystemKit();
    TSaneScanKit& kit = Install(k);
    OnNextDialog(kit, [](QDialog& d) {
        SetMode(d, QStringLiteral("Colour"));
        SetResolution(d, 254);
        SetScanArea(d, 0, 0, 25, 30);
        Click(d, "ScanButton");
    });
    Aquire1Click(form());
    EXPECT_TRUE(k.Errors->empty());
    EXPECT_EQ(form().Image1->Picture().Width(), 250);
    EXPECT_EQ(form().Image1->Picture().Height(), 300);
    EXPECT_EQ(form().NaturalWidth, 250);
    EXPECT_EQ(form().NaturalHeight, 300);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("250 x 300"));
    EXPECT_TRUE(form().ImageUnsaved);
    EXPECT_TRUE(form().Image1->Stretch());
    EXPECT_EQ(kit.AcquiredCount(), 1);
}

// Three grey pages arrive, and only the first, 17 x 11 at level 0x40, is shown. OutstandingDibs of
// 0 confirms that every page was freed afterwards.
TEST_F(Acquisition, TheFirstOfThreePagesIsShownAndAllAreFreed) {
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) {
        a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 17, 11, 0x40), SimulatedPage(SANE_FRAME_GRAY, 8, 5, 5, 0),
                   SimulatedPage(SANE_FRAME_GRAY, 8, 6, 6, 0)};
    });
    TSaneScanKit& kit = Install(k);
    OnNextDialog(kit, [](QDialog& d) { Click(d, "ScanButton"); });
    Aquire1Click(form());
    ASSERT_EQ(kit.AcquiredCount(), 3);
    auto* bitmap = dynamic_cast<TBitmap*>(form().Image1->Picture().Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 17);
    EXPECT_EQ(bitmap->Height(), 11);
    // The bottom-right pixel has the page's grey, so the whole page was drawn.
    EXPECT_EQ(bitmap->PixelColor(16, 10), RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("17 x 11"));
    EXPECT_EQ(kit.OutstandingDibs(), 0);
}

TEST_F(Acquisition, ACancelledOrFailedScanKeepsThePictureOnScreen) {
    struct Case {
        const char* name;
        std::function<void(TSimulatedSaneApi&)> setUp;
        const char* button;
        size_t boxes;
    };
    // boxes is the number of error boxes the kit must report. A cancel reports none, and each
    // failure reports exactly one.
    const Case cases[] = {
        {"cancelled", [](TSimulatedSaneApi& a) { a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)}; },
         "CancelButton", 0},
        {"library refusing", [](TSimulatedSaneApi& a) { a.InitStatus = SANE_STATUS_IO_ERROR; }, "", 1},
        {"no devices", [](TSimulatedSaneApi& a) { a.Devices.clear(); }, "", 1},
        {"failing halfway", [](TSimulatedSaneApi& a) {
             a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)};
             a.ReadFailAfter = 3;
         },
         "ScanButton", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitUnderTest k = SimulatedKit(c.setUp);
        TSaneScanKit& kit = Install(k);
        const char* button = c.button;
        // The button name is captured by value, since the lambda runs later, inside Aquire1Click.
        OnNextDialog(kit, [button](QDialog& d) { Click(d, button); });
        const TGraphic* before = form().Image1->Picture().Graphic();
        Aquire1Click(form());
        EXPECT_EQ(k.Errors->size(), c.boxes);
        // The very same graphic object must remain, not a copy or a new picture.
        EXPECT_EQ(form().Image1->Picture().Graphic(), before);
        EXPECT_EQ(form().Image1->Picture().Width(), 40);
        EXPECT_EQ(form().NaturalWidth, 40);
        EXPECT_FALSE(form().ImageUnsaved);
        // Failures must appear only in the kit's error list, never as message dialogs.
        EXPECT_TRUE(program.services.Messages.empty());
    }
}

// A kit that delivers one page whose block is damaged, as a faulty kit could.
class TDamagedPageKit : public TScanKit {
public:
    bool TWAIN_SelectImageSource(QWidget*) override { return false; }
    TDibHandle AcquireFromSource(QWidget*, unsigned) override {
        // An 8 x 8, 24-bit packed DIB is cut to 60 bytes, fewer than the 192 its pixel rows alone
        // need. Drawing it is expected to throw EInvalidGraphic.
        page_ = new TPackedDib(MakePackedDib(8, 8, 24));
        page_->Bytes.resize(60);
        return page_;
    }
    int AcquiredCount() const override { return page_ ? 1 : 0; }
    TDibHandle AcquiredImageAt(int index) const override { return index == 0 ? page_ : nullptr; }
    int DibPixelWidth(TDibHandle dib) const override { return PackedDibWidth(dib->Bytes); }
    int DibPixelHeight(TDibHandle dib) const override { return PackedDibHeight(dib->Bytes); }
    void DrawDibAt(TCanvas& canvas, int, int, int, int, TDibHandle dib, int, int) const override {
        canvas.Draw(0, 0, PackedDibToBitmap(dib->Bytes));
    }
    void FreeDib(TDibHandle dib) override {
        // page_ is cleared when the held page is freed, so the test can tell that the page was
        // released.
        if (dib == page_) page_ = nullptr;
        delete dib;
    }
    bool Busy() const override { return false; }
    QString DefaultSource() const override { return {}; }
    void SetDefaultSource(const QString&) override {}
    TDibHandle page_ = nullptr;
};

TEST_F(Acquisition, APageThatCannotBeDrawnLeavesThePictureAndIsFreed) {
    auto owned = std::make_unique<TDamagedPageKit>();
    TDamagedPageKit* kit = owned.get();
    InstallScanKit(form(), std::move(owned));
    const TGraphic* before = form().Image1->Picture().Graphic();
    // The drawing failure must reach the caller as EInvalidGraphic, leaving the earlier picture
    // and its saved state untouched.
    EXPECT_THROW(Aquire1Click(form()), EInvalidGraphic);
    EXPECT_EQ(form().Image1->Picture().Graphic(), before);
    EXPECT_EQ(form().Image1->Picture().Width(), 40);
    EXPECT_FALSE(form().ImageUnsaved);
    // The damaged page is freed even though drawing it threw.
    EXPECT_EQ(kit->page_, nullptr);
}

TEST_F(Acquisition, AnUnsavedScanIsOfferedForSavingBeforeTheNextOne) {
    form().ImageUnsaved = true;
    program.services.MessageAnswers = {mrNo};
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) { a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)}; });
    TSaneScanKit& kit = Install(k);
    // Starts at 99, so the check also fails if the dialog never opens. Inside the dialog it
    // records how many questions came first, which must be exactly one.
    size_t questionsBeforeDialog = 99;
    OnNextDialog(kit, [&](QDialog& d) {
        questionsBeforeDialog = program.services.Messages.size();
        Click(d, "CancelButton");
    });
    Aquire1Click(form());
    EXPECT_EQ(questionsBeforeDialog, 1u);
    ASSERT_EQ(program.services.Messages.size(), 1u);
    EXPECT_EQ(program.services.Messages[0].Text, form().GetLangText(2));
    EXPECT_EQ(program.services.Messages[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(program.services.Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    // "No" and a cancelled scan: the unsaved scan is still there, and still unsaved.
    EXPECT_EQ(form().Image1->Picture().Width(), 40);
    EXPECT_TRUE(form().ImageUnsaved);
}

TEST_F(Acquisition, TheScannerCommandsFollowTheBoxAndARunningScan) {
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) {
        a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)};
        // HoldReads keeps the simulated scan running until the test cancels it.
        a.HoldReads = true;
    });
    TSimulatedSaneApi& api = *k.Simulated;
    TSaneScanKit& kit = Install(k);
    ConnectScanCommands(form());
    QAbstractButton* useScanner = setupButton("UseScanner");
    QAbstractButton* srcSelect = setupButton("srcSelect");
    ASSERT_NE(useScanner, nullptr);
    ASSERT_NE(srcSelect, nullptr);
    auto states = [&] {
        return std::vector<bool>{form().Aquire1->isEnabled(), form().AquireButton->isEnabled(), srcSelect->isEnabled()};
    };
    const std::vector<bool> off{false, false, false}, on{true, true, true};

    // The sequence goes off, on, off, then on again before the scan.
    useScanner->setChecked(false);
    EXPECT_EQ(states(), off);
    useScanner->click();
    EXPECT_EQ(states(), on);
    useScanner->click();
    EXPECT_EQ(states(), off);
    useScanner->click();

    std::vector<bool> duringScan;
    OnNextDialog(kit, [&](QDialog& d) {
        Click(d, "ScanButton");
        // Polls until the simulated reader is waiting, records the command states during the scan
        // and then cancels.
        PollUntil(&d, [&] {
            if (!api.Waiting) return false;
            duringScan = states();
            Click(d, "CancelButton");
            return true;
        });
    });
    form().Aquire1->trigger();
    // All three commands must be disabled while the scan runs and enabled again once it ends.
    EXPECT_EQ(duringScan, off);
    EXPECT_EQ(states(), on);
}

TEST_F(Acquisition, SelectSourceChoosesTheDeviceOfTheNextScan) {
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) { a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)}; });
    TSimulatedSaneApi& api = *k.Simulated;
    TSaneScanKit& kit = Install(k);
    ConnectScanCommands(form());
    setupButton("UseScanner")->setChecked(true);
    OnNextDialog(kit, [](QDialog& d) {
        // Row 1 picks the second simulated device, which the kit then reports as "sim:1".
        d.findChild<QListWidget*>(QStringLiteral("SourceList"))->setCurrentRow(1);
        d.accept();
    });
    setupButton("srcSelect")->click();
    EXPECT_EQ(kit.DefaultSource(), QStringLiteral("sim:1"));
    OnNextDialog(kit, [](QDialog& d) { Click(d, "CancelButton"); });
    Aquire1Click(form());
    // The next scan opens the chosen device.
    EXPECT_EQ(api.OpenedName, "sim:1");

    // The choice is kept in the settings store for later runs.
    Program later;
    // A new Program reads the choice back from the settings store.
    EXPECT_EQ(ScanKitOf(later.form()).DefaultSource(), QStringLiteral("sim:1"));
}

} // namespace
} // namespace zapic::test
