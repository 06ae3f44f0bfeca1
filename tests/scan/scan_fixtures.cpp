/*
 * Builds kits over SANE's system library or a simulated one and gives each test a shared list into
 * which the kit's error boxes are recorded instead of shown. Dialogs are driven by the object
 * names of their controls; a missing control is ignored. OnNextDialog hooks the kit's DialogShown
 * signal once and runs its step only after the event loop turns, and PollUntil repeats a check on
 * a timer until it succeeds.
 */
#include "tests/scan/scan_fixtures.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace zapic::test {

namespace {
void Record(KitUnderTest& k) {
    // The lambda holds its own reference to the shared list, so recording keeps working however
    // long the kit outlives this KitUnderTest.
    auto errors = k.Errors;
    k.Kit->ErrorBox = [errors](const QString& title, const QString& text) { errors->push_back({title, text}); };
}
} // namespace

KitUnderTest SystemKit() {
    KitUnderTest k;
    k.Kit = std::make_unique<TSaneScanKit>(CreateSystemSaneApi());
    Record(k);
    return k;
}

KitUnderTest SimulatedKit(std::function<void(TSimulatedSaneApi&)> setUp) {
    auto api = std::make_unique<TSimulatedSaneApi>();
    api->Devices = {{"sim:0", "Holmvarde", "Flatbed One", "flatbed scanner"},
                    {"sim:1", "Holmvarde", "Feeder Two", "sheetfed scanner"}};
    if (setUp) setUp(*api);
    KitUnderTest k;
    // A raw pointer taken before the move; it stays valid as long as the kit that now owns the
    // API.
    k.Simulated = api.get();
    k.Kit = std::make_unique<TSaneScanKit>(std::move(api));
    Record(k);
    return k;
}

void OnNextDialog(TSaneScanKit& kit, std::function<void(QDialog&)> step) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&kit, &TSaneScanKit::DialogShown, [connection, step](QDialog* dialog) {
        QObject::disconnect(*connection);
        // Deferred through the event loop with the dialog as context, so the step is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog, step] { step(*dialog); });
    });
}

void Click(QDialog& dialog, const char* buttonName) {
    auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(buttonName));
    if (button) button->click();
}

void SetScanArea(QDialog& dialog, double left, double top, double right, double bottom) {
    const std::pair<const char*, double> edges[] = {
        {"AreaLeft", left}, {"AreaTop", top}, {"AreaRight", right}, {"AreaBottom", bottom}};
    for (const auto& [name, value] : edges)
        if (auto* box = dialog.findChild<QDoubleSpinBox*>(QString::fromLatin1(name))) box->setValue(value);
}

void SetMode(QDialog& dialog, const QString& mode) {
    if (auto* box = dialog.findChild<QComboBox*>(QStringLiteral("Mode"))) box->setCurrentText(mode);
}

void SetResolution(QDialog& dialog, int dpi) {
    if (auto* box = dialog.findChild<QSpinBox*>(QStringLiteral("Resolution"))) box->setValue(dpi);
}

void PollUntil(QObject* context, std::function<bool()> step) {
    // The timer is a child of `context` and dies with it if the check never succeeds.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (!step()) return;
        timer->stop();
        // deleteLater, since the timer is still inside its own timeout slot.
        timer->deleteLater();
    });
    timer->start(5);
}

} // namespace zapic::test
