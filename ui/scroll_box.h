#pragma once
// The image pane's scrolling area: scrolls when the picture control is larger than the pane;
// its colour is the background around the picture.
#include <QScrollArea>

#include "platform/types.h"

namespace zapic {

class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);

    // A platform colour, 0x00BBGGRR.
    TColor Color() const { return color_; }
    void SetColor(TColor color);

private:
    TColor color_ = clBlack;
};

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

} // namespace zapic
