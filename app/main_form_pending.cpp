// Commands of the main window whose own windows and stores are built separately: the settings
// store. Each is replaced by its own file.
#include "app/main_form.h"
#include "config/settings_io.h"

namespace zapic {

void TMainForm::LoadSettings() { zapic::LoadSettings(forms_); }

void TMainForm::SaveSettings() { zapic::SaveSettings(forms_); }

} // namespace zapic
