#include "scan/acquire_glue.h"

#include <QAbstractButton>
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
#include "ui/image_control.h"
#include "ui/live_settings.h"
#include "ui/settings_key.h"

Q_LOGGING_CATEGORY(lcAcquire, "zapic.acquire")

namespace zapic {

namespace {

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
        if (!store.OpenKey(kSettingsKey, true)) return;
        store.WriteString(kScanSourceValueName, name.toStdString());
        store.CloseKey();
    } catch (const Exception& error) {
        // The choice still holds for this run.
        qCWarning(lcAcquire) << "scan source not stored:" << error.what();
    }
}

QWidget* SetupForm(TMainForm& form) {
    TLiveSettings* settings = form.Forms().Settings;
    return settings ? settings->SettingsWindow() : nullptr;
}

QAbstractButton* SetupButton(TMainForm& form, const char* name) {
    QWidget* setup = SetupForm(form);
    return setup ? setup->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
}

TScanKit* FindKit(TMainForm& form) {
    return form.findChild<TScanKit*>(QStringLiteral("ScanKit"), Qt::FindDirectChildrenOnly);
}

void Adopt(TMainForm& form, TScanKit* kit) {
    kit->setParent(&form);
    kit->setObjectName(QStringLiteral("ScanKit"));
    QObject::connect(kit, &TScanKit::BusyChanged, &form, [&form] { UseScannerClick(form); });
    QObject::connect(kit, &TScanKit::SourceChosen, &form, &StoreScanSource);
}

} // namespace

TScanKit& ScanKitOf(TMainForm& form) {
    if (TScanKit* kit = FindKit(form)) return *kit;
    auto* kit = new TSaneScanKit(CreateSystemSaneApi());
    kit->SetDefaultSource(StoredScanSource());
    kit->Texts = [&form](int number) { return form.GetLangText(number); };
    Adopt(form, kit);
    return *kit;
}

void InstallScanKit(TMainForm& form, std::unique_ptr<TScanKit> kit) {
    if (TScanKit* old = FindKit(form)) {
        if (kit->DefaultSource().isEmpty()) kit->SetDefaultSource(old->DefaultSource());
        delete old;
    }
    Adopt(form, kit.release());
}

void DrawAcquiredImage(TScanKit& kit, TDibHandle dib, TImage& control) {
    const int width = kit.DibPixelWidth(dib), height = kit.DibPixelHeight(dib);
    // The page is drawn into a new blank bitmap of its size, which takes the control's place only
    // once the drawing has worked: a failure leaves the control as it was.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    kit.DrawDibAt(bitmap->Canvas(), 0, 0, width, height, dib, 0, 0);
    control.SetWidth(width);
    control.SetHeight(height);
    control.Picture().SetGraphic(std::move(bitmap));
}

void Aquire1Click(TMainForm& form) {
    TScanKit& kit = ScanKitOf(form);
    if (kit.Busy()) return;
    form.checkSaveState();
    kit.AcquireFromSource(nullptr, 0);
    const int count = kit.AcquiredCount();
    if (count < 1) return;
    auto freeAll = [&] {
        // Only the first page is shown; the others (a feeder's further pages) are let go.
        for (int i = 0; i < count; ++i) kit.FreeDib(kit.AcquiredImageAt(i));
    };
    TImage& image = *form.Image1;
    const TAlign align = image.Align();
    const bool center = image.Center(), autoSize = image.AutoSize(), stretch = image.Stretch();
    try {
        image.SetAlign(TAlign::alNone);
        image.SetCenter(false);
        image.SetAutoSize(false);
        image.SetStretch(false);
        DrawAcquiredImage(kit, kit.AcquiredImageAt(0), image);
    } catch (...) {
        freeAll();
        image.SetAlign(align);
        image.SetCenter(center);
        image.SetStretch(stretch);
        image.SetAutoSize(autoSize);
        throw;
    }
    freeAll();
    form.ImageUnsaved = true;
    form.NaturalWidth = image.Width();
    form.NaturalHeight = image.Height();
    image.SetStretch(true);
    image.SetAutoSize(true);
    form.RefreshZoom();
    image.show();
}

void UseScannerClick(TMainForm& form) {
    QAbstractButton* useScanner = SetupButton(form, "UseScanner");
    const bool enabled = useScanner && useScanner->isChecked();
    const TScanKit* kit = FindKit(form);
    const bool free = !kit || !kit->Busy();
    if (form.Aquire1) form.Aquire1->setEnabled(enabled && free);
    if (form.AquireButton) form.AquireButton->setEnabled(enabled && free);
    if (QAbstractButton* srcSelect = SetupButton(form, "srcSelect")) srcSelect->setEnabled(enabled && free);
}

void srcSelectClick(TMainForm& form) {
    TScanKit& kit = ScanKitOf(form);
    if (kit.Busy()) return;
    kit.TWAIN_SelectImageSource(SetupForm(form));
}

void ConnectScanCommands(TMainForm& form) {
    if (form.property("scanCommandsConnected").toBool()) return;
    form.setProperty("scanCommandsConnected", true);
    if (QAbstractButton* useScanner = SetupButton(form, "UseScanner"))
        QObject::connect(useScanner, &QAbstractButton::toggled, &form, [&form] { UseScannerClick(form); });
    if (QAbstractButton* srcSelect = SetupButton(form, "srcSelect"))
        QObject::connect(srcSelect, &QAbstractButton::clicked, &form,
                         [&form] { form.Guarded([&form] { srcSelectClick(form); }); });
    UseScannerClick(form);
}

} // namespace zapic
