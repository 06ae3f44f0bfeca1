#include "config/seldir_form.h"

namespace zapic {

Tseldir::Tseldir(TForms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("seldir"));
    setModal(false);
}

} // namespace zapic
