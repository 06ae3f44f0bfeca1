// Commands of the main window whose own windows and stores are built separately: the settings
// store, saving and the wallpaper, and the scanner. Each is replaced by its own file.
#include "app/main_form.h"
#include "app/services.h"
#include "config/settings_io.h"

namespace zapic {

void TMainForm::LoadSettings() { zapic::LoadSettings(forms_); }

void TMainForm::SaveSettings() { zapic::SaveSettings(forms_); }

void TMainForm::checkSaveState() {
    if (!ImageUnsaved) return;
    if (Services().MessageDlg(Text(2), TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes) SaveCurrent();
}

void TMainForm::SaveCurrent() {}

void TMainForm::SetasWallpaper1Click(QObject*) {}

} // namespace zapic
