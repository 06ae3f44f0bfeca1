/*
 * A push button that paints its stored colour as an outlined swatch over the normal button face;
 * SetColor stores a new colour and schedules a repaint.
 */
#include "config/color_button.h"

#include <QPainter>

#include "ui/scroll_box.h"

namespace zapic {

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

void TColorButton::SetColor(TColor color) {
    color_ = color;
    update();
}

void TColorButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(6, 6, -6, -6);
    painter.fillRect(swatch, ToQColor(color_));
    painter.setPen(palette().color(QPalette::WindowText));
    // Shrinking by one pixel keeps the outline's right and bottom edges on the filled swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

} // namespace zapic
