#pragma once
// The folder picker of the playlist editor.
#include <QDialog>

#include "app/forms.h"

namespace zapic {

class Tseldir : public QDialog {
    Q_OBJECT
public:
    explicit Tseldir(TForms& forms, QWidget* parent = nullptr);

protected:
    TForms& forms_;
};

} // namespace zapic
