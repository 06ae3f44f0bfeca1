/*
 * Filters its owner widget's events and accepts drags that carry at least one local file, offering
 * a copy; a drop stores those paths and calls OnDrop. Other events, and every event while drops
 * are disabled, go on to the default filter.
 */
#include "ui/file_drag.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace zapic {

namespace {
QStringList localFiles(const QMimeData* mime) {
    QStringList files;
    // Non-local URLs are left out, so a drag that carries only web links gives an empty list and
    // is not accepted.
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}
} // namespace

TFileDrag::TFileDrag(QObject* owner) : QObject(owner), owner_(qobject_cast<QWidget*>(owner)) {
    if (owner_) owner_->installEventFilter(this);
    // Drops start enabled, so creating the object is enough to take them.
    SetEnableDrop(true);
}

TFileDrag::~TFileDrag() {
    if (owner_) {
        owner_->removeEventFilter(this);
        // owner_ is a QPointer and is null when the widget was destroyed first.
        owner_->setAcceptDrops(false);
    }
}

void TFileDrag::SetEnableDrop(bool value) {
    enableDrop_ = value;
    if (owner_) owner_->setAcceptDrops(value);
}

void TFileDrag::HandleDrop(const QStringList& paths) {
    files_ = paths;
    if (OnDrop) OnDrop(this);
}

bool TFileDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != owner_ || !enableDrop_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!localFiles(drag->mimeData()).isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            // Returning true keeps the owner widget's own drag handlers from seeing the event.
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList files = localFiles(drop->mimeData());
        if (files.isEmpty()) break;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        HandleDrop(files);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zapic
