#pragma once
// Helpers of the scanner tests: driving the kit's dialogs, recording its error boxes, and kits
// over SANE's test backend or a simulated library.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "scan/sane_scan_kit.h"
#include "scan/sane_simulated_api.h"

namespace zapic::test {

struct ShownError {
    QString Title, Text;
};

// A kit whose error boxes are recorded instead of shown.
struct KitUnderTest {
    std::unique_ptr<TSaneScanKit> Kit;
    TSimulatedSaneApi* Simulated = nullptr; // when made over the simulated library
    std::shared_ptr<std::vector<ShownError>> Errors = std::make_shared<std::vector<ShownError>>();
};
KitUnderTest SystemKit();
KitUnderTest SimulatedKit(std::function<void(TSimulatedSaneApi&)> setUp = {});

// Runs `step` on the next dialog the kit shows, once its own event loop runs.
void OnNextDialog(TSaneScanKit& kit, std::function<void(QDialog&)> step);
void Click(QDialog& dialog, const char* buttonName);
// Sets the scan dialog's controls: mode text ("Colour", "Grey", "Line art"), resolution and
// the area's edges.
void SetScanArea(QDialog& dialog, double left, double top, double right, double bottom);
void SetMode(QDialog& dialog, const QString& mode);
void SetResolution(QDialog& dialog, int dpi);
// Calls `step` on the main thread every 5 ms until it returns true.
void PollUntil(QObject* context, std::function<bool()> step);

} // namespace zapic::test
