/*
 * Pans a scroll area by dragging. An event filter on the viewport and on the widget held at
 * construction turns a left-button press, moves and the release into scroll bar values. The cursor
 * follows whether there is any range to scroll. A widget set into the area later is not watched.
 */
#include "ui/pan_drag.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace zapic {

TPanDrag::TPanDrag(QScrollArea* area) : QObject(area), area_(area) {
    area_->viewport()->installEventFilter(this);
    if (QWidget* widget = area_->widget()) widget->installEventFilter(this);
    for (QScrollBar* bar : {area_->horizontalScrollBar(), area_->verticalScrollBar()})
        connect(bar, &QScrollBar::rangeChanged, this, [this] { UpdateCursor(); });
}

bool TPanDrag::CanMove() const {
    return area_->horizontalScrollBar()->maximum() > 0 || area_->verticalScrollBar()->maximum() > 0;
}

void TPanDrag::UpdateCursor() {
    QWidget* widget = area_->widget();
    if (!widget) return;
    if (dragging_)
        widget->setCursor(Qt::ClosedHandCursor);
    else if (CanMove())
        widget->setCursor(Qt::OpenHandCursor);
    else
        widget->unsetCursor();
}

bool TPanDrag::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !CanMove()) break;
        dragging_ = true;
        pressedAt_ = mouse->globalPosition().toPoint();
        scrollAtPress_ = QPoint(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value());
        UpdateCursor();
        // Pressing the left button over a picture that can move is consumed, so the widget does
        // not see the press.
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragging_) break;
        // Global positions are used because the widget moves under the pointer while scrolling.
        // Each move is measured from the press, so errors do not add up.
        const QPoint moved = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - pressedAt_;
        // The scroll value moves against the pointer, so the picture follows it. For example,
        // dragging 30 pixels right from value 200 sets 170.
        area_->horizontalScrollBar()->setValue(scrollAtPress_.x() - moved.x());
        area_->verticalScrollBar()->setValue(scrollAtPress_.y() - moved.y());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging_ || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
        dragging_ = false;
        UpdateCursor();
        return true;
    case QEvent::Resize:
        if (watched == area_->widget()) UpdateCursor();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zapic
