// The main window's acquire command (the menu item Aquire1 and the tool button AquireButton).
#include "app/main_form.h"
#include "scan/acquire_glue.h"

namespace zapic {

void TMainForm::Aquire1Click(QObject*) { zapic::Aquire1Click(*this); }

} // namespace zapic
