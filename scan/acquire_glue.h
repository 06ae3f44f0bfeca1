#pragma once
// The program's side of scanning: the acquire command of the main window, the "Enable TWAIN
// Scanning" box and the "Select Source" button of the configuration dialog, and drawing an
// acquired page into the picture control.
#include <QString>
#include <memory>

#include "scan/scan_kit.h"

namespace zapic {

class TImage;
class TMainForm;

// The settings value under which the chosen source's name is kept (text), beside the program's
// other settings; written when a source is chosen.
inline constexpr const char* kScanSourceValueName = "ScanSource";

// The scanner kit of the main window: made over the system's SANE at first use, with the source
// chosen in an earlier run.
TScanKit& ScanKitOf(TMainForm& form);
// Puts another kit in place (tests: a simulated library); the form owns it.
void InstallScanKit(TMainForm& form, std::unique_ptr<TScanKit> kit);

// Sizes the control to the DIB and gives it a new bitmap of that size with the DIB drawn in; a
// failure leaves the control untouched.
void DrawAcquiredImage(TScanKit& kit, TDibHandle dib, TImage& control);

// The acquire command. An unsaved scan is offered for saving first; the shown picture and the
// unsaved flag change only when a page arrives, so a cancelled or failed scan loses nothing.
void Aquire1Click(TMainForm& form);
// The acquire command and "Select Source" are enabled exactly when scanning is enabled and no
// scan or source selection is running.
void UseScannerClick(TMainForm& form);
void srcSelectClick(TMainForm& form);

// Ties the configuration dialog's scanner controls to the handlers above; once, at the main
// window's first show.
void ConnectScanCommands(TMainForm& form);

} // namespace zapic
