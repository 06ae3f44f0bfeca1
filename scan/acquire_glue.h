#pragma once
// The program's side of scanning: the acquire command of the main window, the "Enable TWAIN
// Scanning" box and the "Select Source" button of the configuration dialog, and an acquired
// page made a picture that the main window shows.
#include <QString>
#include <memory>

#include "scan/scan_kit.h"

namespace zapic {

class TBitmap;
class TMainForm;

// The settings value under which the chosen source's name is kept (text), beside the program's
// other settings; written when a source is chosen.
inline constexpr const char* kScanSourceValueName = "ScanSource";

// The scanner kit of the main window: made over the system's SANE at first use, with the source
// chosen in an earlier run.
TScanKit& ScanKitOf(TMainForm& form);
// Puts another kit in place (tests: a simulated library); the form owns it.
void InstallScanKit(TMainForm& form, std::unique_ptr<TScanKit> kit);

// A new bitmap of the DIB's size with the DIB drawn in.
std::unique_ptr<TBitmap> AcquiredPage(TScanKit& kit, TDibHandle dib);
// Runs an acquisition (an unsaved scan is offered for saving first) and hands back its first
// page; every page acquired is freed. None when no page arrived (cancelled or busy).
std::unique_ptr<TBitmap> AcquirePicture(TMainForm& form);

// The acquire command: the main window shows the page AcquirePicture gives, unsaved; the shown
// picture and the unsaved flag change only when a page arrives, so a cancelled or failed scan
// loses nothing.
void Aquire1Click(TMainForm& form);
// The acquire command and "Select Source" are enabled exactly when scanning is enabled and no
// scan or source selection is running.
void UseScannerClick(TMainForm& form);
void srcSelectClick(TMainForm& form);

// Ties the configuration dialog's scanner controls to the handlers above; once, at the main
// window's first show.
void ConnectScanCommands(TMainForm& form);

} // namespace zapic
