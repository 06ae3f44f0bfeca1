#pragma once
// The configuration dialog; its controls hold the program's live settings.
#include <QDialog>

#include "app/forms.h"

class QCheckBox;

namespace zapic {

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(TForms& forms, QWidget* parent = nullptr);

    QCheckBox* UseScanner = nullptr;

protected:
    TForms& forms_;
};

} // namespace zapic
