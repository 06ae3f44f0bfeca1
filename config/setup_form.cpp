#include "config/setup_form.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "app/main_form.h"

namespace zapic {

TSetupForm::TSetupForm(TForms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("SetupForm"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    UseScanner = new QCheckBox(forms_.MainForm->GetLangText(44), this);
    UseScanner->setObjectName(QStringLiteral("UseScanner"));
    layout->addWidget(UseScanner);
}

} // namespace zapic
