/*
 * Converts between platform colours and QColor, and keeps the scroll pane's colour both in its
 * viewport palette and in any TImage it holds.
 */
#include "ui/scroll_box.h"

#include "ui/image_control.h"

namespace zapic {

// Both conversions drop alpha, keeping red, green and blue.
QColor ToQColor(TColor color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

TColor FromQColor(const QColor& color) { return RGB(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())); }

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewport()->setAutoFillBackground(true);
    SetColor(clBlack);
}

void TScrollBox::SetColor(TColor color) {
    color_ = color;
    QPalette palette = viewport()->palette();
    // The viewport paints this Window colour only because the constructor turned on its
    // autoFillBackground.
    palette.setColor(QPalette::Window, ToQColor(color));
    viewport()->setPalette(palette);
    viewport()->update();
    // Pictures with transparency show the pane's colour through.
    if (auto* image = qobject_cast<TImage*>(widget())) image->SetBackgroundColor(color);
}

} // namespace zapic
