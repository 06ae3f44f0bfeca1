/*
 * Connects the main window to a scanner kit. The kit is made on first use as a direct child
 * QObject named "ScanKit" and is found again by that name, so the form owns it and every handler
 * reaches the same kit. Adopt ties the kit's busy changes to the enabling of the scan controls,
 * and ties its chosen source to the settings store, from which a later run's kit takes its default
 * source. An acquisition turns the first page into a bitmap and frees every page the kit holds.
 */
#include "scan/acquire_glue.h"

#include <QAction>
#include <QLoggingCategory>
#include <QToolButton>

#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/settings_store.h"
#include "scan/sane_api.h"
#include "scan/sane_scan_kit.h"
#include "ui/forms.h"
#include "ui/live_settings.h"
#include "ui/settings_key.h"

Q_LOGGING_CATEGORY(lcAcquire, "zapic.acquire")

namespace zapic {

namespace {

// A missing key or value gives an empty name, and so does a store error, which is logged.
QString StoredScanSource() {
    TRegistry store;
    store.RootKey = THKey::HKEY_LOCAL_MACHINE;
    try {
        if (!store.OpenKeyReadOnly(kSettingsKey) || !store.ValueExists(kScanSourceValueName)) return {};
        return QString::fromStdString(store.ReadString(kScanSourceValueName));
    } catch (const Exception& error) {
        qCWarning(lcAcquire) << "stored scan source not read:" << error.what();
        return {};
    }
}

void StoreScanSource(const QString& name) {
    TRegistry store;
    store.RootKey = THKey::HKEY_LOCAL_MACHINE;
    try {
        // A key that cannot be opened leaves the choice unstored, without a warning.
        if (!store.OpenKey(kSettingsKey, true)) return;
        store.WriteString(kScanSourceValueName, name.toStdString());
        store.CloseKey();
    } catch (const Exception& error) {
        // The choice still holds for this run.
        qCWarning(lcAcquire) << "scan source not stored:" << error.what();
    }
}

// Returns the window handed to source selection, or null when there is no settings form.
QWidget* SetupForm(TMainForm& form) {
    TLiveSettings* settings = form.Forms().Settings;
    return settings ? settings->SettingsWindow() : nullptr;
}

TScanKit* FindKit(TMainForm& form) {
    return form.findChild<TScanKit*>(QStringLiteral("ScanKit"), Qt::FindDirectChildrenOnly);
}

void Adopt(TMainForm& form, TScanKit* kit) {
    kit->setParent(&form);
    kit->setObjectName(QStringLiteral("ScanKit"));
    // Re-evaluating the controls on every busy change disables them during a scan and enables them
    // again afterwards.
    QObject::connect(kit, &TScanKit::BusyChanged, &form, [&form] { UseScannerClick(form); });
    QObject::connect(kit, &TScanKit::SourceChosen, &form, &StoreScanSource);
}

} // namespace

TScanKit& ScanKitOf(TMainForm& form) {
    if (TScanKit* kit = FindKit(form)) return *kit;
    // On first use, the source from an earlier run becomes the default, and the kit's texts come
    // from the form's language table.
    auto* kit = new TSaneScanKit(CreateSystemSaneApi());
    kit->SetDefaultSource(StoredScanSource());
    kit->Texts = [&form](int number) { return form.GetLangText(number); };
    Adopt(form, kit);
    return *kit;
}

void InstallScanKit(TMainForm& form, std::unique_ptr<TScanKit> kit) {
    // A replacement kit without a default source takes over the old kit's, so a chosen source
    // survives the swap. The old kit is deleted before the new one is adopted under the same name.
    if (TScanKit* old = FindKit(form)) {
        if (kit->DefaultSource().isEmpty()) kit->SetDefaultSource(old->DefaultSource());
        delete old;
    }
    Adopt(form, kit.release());
}

std::unique_ptr<TBitmap> AcquiredPage(TScanKit& kit, TDibHandle dib) {
    const int width = kit.DibPixelWidth(dib), height = kit.DibPixelHeight(dib);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    kit.DrawDibAt(bitmap->Canvas(), 0, 0, width, height, dib, 0, 0);
    return bitmap;
}

std::unique_ptr<TBitmap> AcquirePicture(TMainForm& form) {
    TScanKit& kit = ScanKitOf(form);
    // A running scan is not interrupted; the caller gets null, as for a cancelled scan.
    if (kit.Busy()) return nullptr;
    form.checkSaveState();
    kit.AcquireFromSource(nullptr, 0);
    const int count = kit.AcquiredCount();
    if (count < 1) return nullptr;
    // Only the first page is shown; the others (a feeder's further pages) are let go.
    struct FreeAll {
        TScanKit& kit;
        int count;
        ~FreeAll() {
            for (int i = 0; i < count; ++i) kit.FreeDib(kit.AcquiredImageAt(i));
        }
    } freeAll{kit, count};
    return AcquiredPage(kit, kit.AcquiredImageAt(0));
}

void Aquire1Click(TMainForm& form) { form.Aquire1Click(&form); }

void UseScannerClick(TMainForm& form) {
    TLiveSettings* settings = form.Forms().Settings;
    const bool enabled = settings && settings->ScannerEnabled();
    const TScanKit* kit = FindKit(form);
    // Before any kit exists nothing can be busy, so the controls follow the enable box alone.
    const bool free = !kit || !kit->Busy();
    if (form.Aquire1) form.Aquire1->setEnabled(enabled && free);
    if (form.AquireButton) form.AquireButton->setEnabled(enabled && free);
    if (settings) settings->SetSourceSelectEnabled(enabled && free);
}

void srcSelectClick(TMainForm& form) {
    TScanKit& kit = ScanKitOf(form);
    if (kit.Busy()) return;
    kit.TWAIN_SelectImageSource(SetupForm(form));
}

void ConnectScanCommands(TMainForm& form) {
    // The dynamic property turns a second call into a no-op, so the handlers are not connected
    // twice.
    if (form.property("scanCommandsConnected").toBool()) return;
    form.setProperty("scanCommandsConnected", true);
    if (TLiveSettings* settings = form.Forms().Settings)
        settings->WatchScannerControls([&form] { UseScannerClick(form); },
                                       [&form] { form.Guarded([&form] { srcSelectClick(form); }); });
    UseScannerClick(form);
}

} // namespace zapic
