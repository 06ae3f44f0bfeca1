#pragma once
// The About box.
#include <QDialog>

#include "app/forms.h"

namespace zapic {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(TForms& forms, QWidget* parent = nullptr);

protected:
    TForms& forms_;
};

} // namespace zapic
