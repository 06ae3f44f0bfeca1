#pragma once
// The full-screen slide show window.
#include <QWidget>

#include "app/forms.h"

namespace zapic {

class TSlideShowForm : public QWidget {
    Q_OBJECT
public:
    explicit TSlideShowForm(TForms& forms, QWidget* parent = nullptr);

protected:
    TForms& forms_;
};

} // namespace zapic
