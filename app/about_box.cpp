/*
 * Sets up the About box as a non-modal dialog titled with the main form's language text 26.
 */
#include "app/about_box.h"

#include "app/main_form.h"

namespace zapic {

TAboutBox::TAboutBox(TForms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("AboutBox"));
    setModal(false);
    setWindowTitle(forms_.MainForm->GetLangText(26));
}

} // namespace zapic
