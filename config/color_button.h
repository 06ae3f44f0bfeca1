#pragma once
// A button that shows a colour swatch; its owner opens the colour dialog on a click.
#include <QPushButton>

#include "platform/types.h"

namespace zapic {

class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(QWidget* parent = nullptr);

    // A platform colour, 0x00BBGGRR.
    TColor Color() const { return color_; }
    void SetColor(TColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color_ = clWhite;
};

} // namespace zapic
