// The kit over SANE's test backend (a real virtual scanner) and over the simulated library:
// modes, sizes, feeder pages, cancelling, failures and their boxes, source selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "scan/packed_dib.h"
#include "scan/scan_messages.h"
#include "tests/scan/scan_fixtures.h"

namespace zapic::test {
namespace {

// A view over the handle's bytes for the PackedDib readers.
std::span<const uint8_t> Bytes(TDibHandle dib) { return dib->Bytes; }

// Every pixel byte of a bottom-up DIB, padding left out.
bool AllPixelBytesAre(TDibHandle dib, uint8_t value) {
    // Width, height and bits come from the DIB's own header, not from the kit.
    const int w = PackedDibWidth(Bytes(dib)), h = PackedDibHeight(Bytes(dib)), bits = PackedDibBits(Bytes(dib));
    // The padded stride of one stored row.
    const size_t rowBytes = size_t(DIBRowBytes(w, bits));
    // Bytes the pixels of a row really use, rounded up: 250 pixels at 1 bit give (250 + 7) / 8 =
    // 32.
    const size_t used = size_t((int64_t(w) * bits + 7) / 8);
    // The rows fill the end of the block, so the header and any colour table are skipped by
    // counting back h strides.
    const size_t start = dib->Bytes.size() - rowBytes * size_t(h);
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < used; ++i)
            if (dib->Bytes[start + size_t(y) * rowBytes + i] != value) return false;
    return true;
}

// Frees every handle the kit lists as acquired, so each test leaves the kit without images.
void FreeAll(TScanKit& kit) {
    for (int i = 0; i < kit.AcquiredCount(); ++i) kit.FreeDib(kit.AcquiredImageAt(i));
}

TEST(SaneTestBackend, ModesGiveTheirDibAtTheSizeOfTheArea) {
    struct Case {
        const char* mode;
        int bits;
        // Line art reads 0x00 on white because its colour table maps a set bit to black.
        uint8_t white; // a white page's pixel bytes
    };
    // Colour comes from the backend in three passes (see the test's SANE configuration).
    for (const Case& c : {Case{"Colour", 24, 0xFF}, Case{"Grey", 8, 0xFF}, Case{"Line art", 1, 0x00}}) {
        SCOPED_TRACE(c.mode);
        // A fresh kit per mode, so no image or setting of an earlier mode carries over.
        KitUnderTest k = SystemKit();
        OnNextDialog(*k.Kit, [&](QDialog& d) {
            SetMode(d, QString::fromLatin1(c.mode));
            SetResolution(d, 254);
            // Edges in millimetres: 25 by 30 mm, giving the 250 by 300 pixels checked below.
            SetScanArea(d, 0, 0, 25, 30);
            Click(d, "ScanButton");
        });
        TDibHandle first = k.Kit->AcquireFromSource(nullptr, 0);
        // The first error's text is only streamed when the assertion fails, so front() is never
        // read on an empty list.
        ASSERT_TRUE(k.Errors->empty()) << k.Errors->front().Text.toStdString();
        ASSERT_EQ(k.Kit->AcquiredCount(), 1);
        // The returned handle is the first image in the acquired list.
        EXPECT_EQ(first, k.Kit->AcquiredImageAt(0));
        EXPECT_EQ(k.Kit->DibPixelWidth(first), 250); // 25 mm at 254 dpi
        EXPECT_EQ(k.Kit->DibPixelHeight(first), 300);
        EXPECT_EQ(PackedDibBits(Bytes(first)), c.bits);
        EXPECT_TRUE(AllPixelBytesAre(first, c.white));
        // After AcquireFromSource returns the kit is no longer busy.
        EXPECT_FALSE(k.Kit->Busy());
        FreeAll(*k.Kit);
    }
}

TEST(SaneTestBackend, TheFeederDeliversPagesUntilItIsEmpty) {
    KitUnderTest k = SystemKit();
    OnNextDialog(*k.Kit, [&](QDialog& d) {
        auto* source = d.findChild<QComboBox*>(QStringLiteral("Source"));
        ASSERT_NE(source, nullptr);
        // Chooses the feeder by the source option's text.
        source->setCurrentText(QStringLiteral("Automatic Document Feeder"));
        SetMode(d, QStringLiteral("Grey"));
        // 50 dpi keeps each of the ten pages small.
        SetResolution(d, 50);
        Click(d, "ScanButton");
    });
    k.Kit->AcquireFromSource(nullptr, 0);
    EXPECT_TRUE(k.Errors->empty());
    EXPECT_EQ(k.Kit->AcquiredCount(), 10); // the test backend's feeder holds ten sheets
    FreeAll(*k.Kit);
}

TEST(SaneTestBackend, CancelBeforeScanningDeliversNothingAndSaysNothing) {
    KitUnderTest k = SystemKit();
    OnNextDialog(*k.Kit, [](QDialog& d) { Click(d, "CancelButton"); });
    EXPECT_EQ(k.Kit->AcquireFromSource(nullptr, 0), nullptr);
    EXPECT_EQ(k.Kit->AcquiredCount(), 0);
    EXPECT_TRUE(k.Errors->empty());
    EXPECT_FALSE(k.Kit->Busy());
}

TEST(SaneTestBackend, CancelHalfwayStopsTheDevice) {
    KitUnderTest k = SystemKit();
    int progressAtCancel = -1;
    OnNextDialog(*k.Kit, [&](QDialog& d) {
        SetMode(d, QStringLiteral("Colour"));
        SetResolution(d, 600);
        // 600 dpi over 80 by 100 mm makes a long colour scan, so progress has time to be seen
        // between 0 and 100.
        SetScanArea(d, 0, 0, 80, 100);
        Click(d, "ScanButton");
        auto* progress = d.findChild<QProgressBar*>(QStringLiteral("Progress"));
        // Cancels on the first poll that sees progress above zero, so the cancel falls in the
        // middle of reading.
        PollUntil(&d, [&, progress] {
            if (progress->value() <= 0) return false;
            progressAtCancel = progress->value();
            Click(d, "CancelButton");
            return true;
        });
    });
    EXPECT_EQ(k.Kit->AcquireFromSource(nullptr, 0), nullptr);
    // These two bounds prove the cancel came while data was still arriving.
    EXPECT_GT(progressAtCancel, 0);
    EXPECT_LT(progressAtCancel, 100);
    EXPECT_EQ(k.Kit->AcquiredCount(), 0);
    EXPECT_TRUE(k.Errors->empty());
    // The device is free again: the next scan works.
    OnNextDialog(*k.Kit, [](QDialog& d) {
        SetMode(d, QStringLiteral("Grey"));
        SetResolution(d, 50);
        Click(d, "ScanButton");
    });
    // A second scan on the same kit succeeds only if the cancelled one released the device.
    k.Kit->AcquireFromSource(nullptr, 0);
    EXPECT_EQ(k.Kit->AcquiredCount(), 1);
    EXPECT_TRUE(k.Errors->empty());
    FreeAll(*k.Kit);
}

TEST(SaneTestBackend, SourceSelectionListsTheDevicesAndTheChoiceIsUsed) {
    KitUnderTest k = SystemKit();
    QStringList listed;
    OnNextDialog(*k.Kit, [&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>(QStringLiteral("SourceList"));
        // Collects the listed names before choosing, for comparison below.
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        // Row 1 is the second device, whose name is "test:1".
        list->setCurrentRow(1);
        d.accept();
    });
    EXPECT_TRUE(k.Kit->TWAIN_SelectImageSource(nullptr));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Noname frontend-tester (test:0)"),
                                   QStringLiteral("Noname frontend-tester (test:1)")}));
    // Accepting the dialog makes the chosen device the kit's default.
    EXPECT_EQ(k.Kit->DefaultSource(), QStringLiteral("test:1"));
    QString title;
    OnNextDialog(*k.Kit, [&](QDialog& d) {
        // The scan dialog's title names the device it opened, which must be the one just chosen.
        title = d.windowTitle();
        Click(d, "CancelButton");
    });
    k.Kit->AcquireFromSource(nullptr, 0);
    EXPECT_TRUE(title.contains(QStringLiteral("test:1")));
}

TEST(SimulatedSane, FailuresShowTheirBoxAndDeliverNothing) {
    struct Case {
        const char* name;
        std::function<void(TSimulatedSaneApi&)> setUp;
        QString text;
        // Whether the scan dialog appears: false where the failure comes at init, version check,
        // device list or open, before the dialog; true where it comes on starting or reading.
        bool dialogShown;
    };
    const Case cases[] = {
        {"the library refuses to start", [](TSimulatedSaneApi& a) { a.InitStatus = SANE_STATUS_IO_ERROR; },
         ScanOpenError(), false},
        {"the library is of another major version", [](TSimulatedSaneApi& a) { a.VersionMajor = 2; },
         ScanLoadError(), false},
        {"no devices", [](TSimulatedSaneApi& a) { a.Devices.clear(); },
         QStringLiteral("TWAIN_ReportLastError: Invalid argument"), false},
        {"the device is busy", [](TSimulatedSaneApi& a) { a.OpenStatus = SANE_STATUS_DEVICE_BUSY; },
         QStringLiteral("TWAIN_ReportLastError: Device busy"), false},
        {"the feeder jams at the start", [](TSimulatedSaneApi& a) {
             a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)};
             a.StartStatus = SANE_STATUS_JAMMED;
         },
         QStringLiteral("TWAIN_ReportLastError: Document feeder jammed"), true},
        {"an I/O error halfway", [](TSimulatedSaneApi& a) {
             a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)};
             a.ReadFailAfter = 20;
         },
         QStringLiteral("TWAIN_ReportLastError: Error during device I/O"), true},
        {"an image no DIB can hold", [](TSimulatedSaneApi& a) {
             a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)};
             // Makes the frame's depth one the assembler refuses, so the failure comes from
             // assembling, not from SANE.
             a.Pages[0].Frames[0].Parameters.depth = 4;
         },
         QStringLiteral("TWAIN_ReportLastError: Scanned image is not valid: 4 bits per sample"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitUnderTest k = SimulatedKit(c.setUp);
        bool shown = false;
        OnNextDialog(*k.Kit, [&](QDialog& d) {
            shown = true;
            Click(d, "ScanButton");
        });
        EXPECT_EQ(k.Kit->AcquireFromSource(nullptr, 0), nullptr);
        EXPECT_EQ(k.Kit->AcquiredCount(), 0);
        // Exactly one box per failure, titled as below.
        ASSERT_EQ(k.Errors->size(), 1u);
        EXPECT_EQ(k.Errors->front().Title, QStringLiteral("TWAIN Error"));
        EXPECT_EQ(k.Errors->front().Text, c.text);
        EXPECT_EQ(shown, c.dialogShown);
        // Whatever failed, SANE is left closed.
        TSimulatedSaneApi& api = *k.Simulated;
        // Each init is matched by an exit and each open by a close, whatever step failed.
        EXPECT_EQ(api.Inits, api.Exits);
        EXPECT_EQ(api.Opens, api.Closes);
        EXPECT_FALSE(k.Kit->Busy());
    }
}

TEST(SimulatedSane, AFeederOfThreePagesDeliversAllThree) {
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) {
        // Three pages differing in format, depth and size, so each DIB can be told apart by its
        // dimensions.
        a.Pages = {SimulatedPage(SANE_FRAME_RGB, 8, 30, 20, 1), SimulatedPage(SANE_FRAME_GRAY, 8, 31, 21, 2),
                   SimulatedPage(SANE_FRAME_GRAY, 1, 32, 22, 0)};
    });
    OnNextDialog(*k.Kit, [](QDialog& d) { Click(d, "ScanButton"); });
    k.Kit->AcquireFromSource(nullptr, 0);
    EXPECT_TRUE(k.Errors->empty());
    ASSERT_EQ(k.Kit->AcquiredCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(k.Kit->DibPixelWidth(k.Kit->AcquiredImageAt(i)), 30 + i);
        EXPECT_EQ(k.Kit->DibPixelHeight(k.Kit->AcquiredImageAt(i)), 20 + i);
    }
    // The third page was grey at depth 1, so it must become a 1-bit DIB.
    EXPECT_EQ(PackedDibBits(Bytes(k.Kit->AcquiredImageAt(2))), 1);
    EXPECT_EQ(k.Simulated->Cancels, 1); // the scan is ended once, after the feeder ran empty
    FreeAll(*k.Kit);
}

TEST(SimulatedSane, CancelStopsTheDeviceWhileTheProgramStaysResponsive) {
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) {
        a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 8, 8, 8, 1)};
        // Makes the simulated read wait, so the worker blocks inside sane_read until cancelled.
        a.HoldReads = true;
    });
    TSimulatedSaneApi& api = *k.Simulated;
    bool refusedWhileBusy = false;
    int polls = 0;
    OnNextDialog(*k.Kit, [&](QDialog& d) {
        Click(d, "ScanButton");
        // Timers keep firing on the main thread while the worker waits in sane_read.
        PollUntil(&d, [&] {
            ++polls;
            if (!api.Waiting) return false;
            // While the scan is running, the kit must report busy and both commands must refuse
            // without starting anything.
            refusedWhileBusy = k.Kit->Busy() && k.Kit->AcquireFromSource(nullptr, 0) == nullptr &&
                               !k.Kit->TWAIN_SelectImageSource(nullptr);
            Click(d, "CancelButton");
            return true;
        });
    });
    EXPECT_EQ(k.Kit->AcquireFromSource(nullptr, 0), nullptr);
    // At least one poll ran, so the main thread kept serving timers during the read.
    EXPECT_GE(polls, 1);
    EXPECT_TRUE(refusedWhileBusy);
    EXPECT_EQ(k.Kit->AcquiredCount(), 0);
    EXPECT_TRUE(k.Errors->empty());
    // One init and one exit: the refused calls made while busy never started SANE a second time.
    EXPECT_EQ(api.Inits, 1);
    EXPECT_EQ(api.Exits, 1);
    // The cancel reached the device at least once.
    EXPECT_GE(api.Cancels, 1);
}

TEST(SimulatedSane, APreviewIsShownAndTheScanThatFollowsIsNoPreview) {
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) {
        a.OfferPreview = true;
        a.PreviewPage = SimulatedPage(SANE_FRAME_GRAY, 8, 12, 15, 0x80);
        a.Pages = {SimulatedPage(SANE_FRAME_RGB, 8, 40, 50, 0x20)};
    });
    bool previewShown = false;
    OnNextDialog(*k.Kit, [&](QDialog& d) {
        auto* image = d.findChild<QLabel*>(QStringLiteral("PreviewImage"));
        ASSERT_NE(image, nullptr);
        Click(d, "PreviewButton");
        PollUntil(&d, [&d, &previewShown, image] {
            // Waits until the preview label holds a picture.
            if (image->pixmap().isNull()) return false;
            const QImage shown = image->pixmap().toImage();
            // Reads the middle pixel, away from any border, and compares it to mid grey.
            previewShown = shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(0x80, 0x80, 0x80);
            // Starts the real scan from the same dialog once the preview has been checked.
            Click(d, "ScanButton");
            return true;
        });
    });
    TDibHandle dib = k.Kit->AcquireFromSource(nullptr, 0);
    EXPECT_TRUE(previewShown);
    ASSERT_NE(dib, nullptr);
    // The delivered image has the width of the scan page, not that of the preview page.
    EXPECT_EQ(k.Kit->DibPixelWidth(dib), 40);
    EXPECT_EQ(k.Kit->AcquiredCount(), 1);
    // Records the preview setting at each start: on for the preview, off for the scan after it.
    EXPECT_EQ(k.Simulated->PreviewAtStart, (std::vector<bool>{true, false}));
    EXPECT_TRUE(k.Errors->empty());
    FreeAll(*k.Kit);
}

TEST(SimulatedSane, SourceSelectionFailuresShowTheSourceManagerBoxes) {
    // Init failure and a wrong major version (0 here, 2 in the scan cases) give the same boxes for
    // source selection as for scanning.
    for (auto [setUp, text] : {std::pair<std::function<void(TSimulatedSaneApi&)>, QString>{
                                   [](TSimulatedSaneApi& a) { a.InitStatus = SANE_STATUS_NO_MEM; }, ScanOpenError()},
                               {[](TSimulatedSaneApi& a) { a.VersionMajor = 0; }, ScanLoadError()}}) {
        KitUnderTest k = SimulatedKit(setUp);
        // A failed selection returns false and shows one box.
        EXPECT_FALSE(k.Kit->TWAIN_SelectImageSource(nullptr));
        ASSERT_EQ(k.Errors->size(), 1u);
        EXPECT_EQ(k.Errors->front().Text, text);
    }
}

TEST(SystemSane, WithoutTheLibraryBothCommandsSayTheSourceManagerCannotBeLoaded) {
    // A library that cannot be loaded gives no API object.
    EXPECT_EQ(CreateSystemSaneApi("libsane-not-installed.so.1"), nullptr);
    KitUnderTest k;
    // The kit is built over that null API, and both of its commands must still report instead of
    // failing.
    k.Kit = std::make_unique<TSaneScanKit>(CreateSystemSaneApi("libsane-not-installed.so.1"));
    // Records error boxes the same way the fixtures do.
    k.Kit->ErrorBox = [errors = k.Errors](const QString& title, const QString& text) { errors->push_back({title, text}); };
    EXPECT_FALSE(k.Kit->TWAIN_SelectImageSource(nullptr));
    EXPECT_EQ(k.Kit->AcquireFromSource(nullptr, 0), nullptr);
    // One box per command.
    ASSERT_EQ(k.Errors->size(), 2u);
    for (const ShownError& e : *k.Errors) {
        EXPECT_EQ(e.Title, QStringLiteral("TWAIN Error"));
        EXPECT_EQ(e.Text, QStringLiteral("Unable to load Source Manager (SANE)"));
    }
    EXPECT_FALSE(k.Kit->Busy());
}

TEST(SimulatedSane, DrawingGoesThroughTheColourTable) {
    KitUnderTest k = SimulatedKit([](TSimulatedSaneApi& a) { a.Pages = {SimulatedPage(SANE_FRAME_GRAY, 1, 4, 2, 0x50)}; });
    OnNextDialog(*k.Kit, [](QDialog& d) { Click(d, "ScanButton"); });
    TDibHandle dib = k.Kit->AcquireFromSource(nullptr, 0);
    ASSERT_NE(dib, nullptr);
    TBitmap target(4, 2, TPixelFormat::pf24bit);
    // The canvas starts white, so black pixels can only come from the DIB.
    target.Canvas().FillRect(Rect(0, 0, 4, 2)); // white brush
    // A red text colour that drawing a 1-bit image must neither use nor leave changed.
    target.Canvas().TextColor = RGB(255, 0, 0);
    k.Kit->DrawDibAt(target.Canvas(), 0, 0, 4, 2, dib, 0, 0);
    // 0x50 = 0101: white, black, white, black, whatever the canvas's own colours are.
    EXPECT_EQ(target.PixelColor(0, 0), clWhite);
    EXPECT_EQ(target.PixelColor(1, 0), clBlack);
    EXPECT_EQ(target.PixelColor(3, 1), clBlack);
    // The canvas's text colour is the same after drawing.
    EXPECT_EQ(target.Canvas().TextColor, RGB(255, 0, 0));
    k.Kit->FreeDib(dib);
    // Freeing a null handle must be accepted.
    k.Kit->FreeDib(nullptr);
}

} // namespace
} // namespace zapic::test
