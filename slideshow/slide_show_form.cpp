#include "slideshow/slide_show_form.h"

namespace zapic {

TSlideShowForm::TSlideShowForm(TForms& forms, QWidget* parent) : QWidget(parent, Qt::Window), forms_(forms) {
    setObjectName(QStringLiteral("SlideShowForm"));
}

} // namespace zapic
