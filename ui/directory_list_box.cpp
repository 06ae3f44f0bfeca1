/*
 * Shows the folder tree of one drive through a TFolderTreeModel with only its first column
 * visible, and keeps the current folder selected and in view. SetDrive and SetDirectory check the
 * folder and pass it to Enter, which moves the root to "/" when the folder lies outside the drive,
 * reveals it, and updates the linked file list before emitting DirectoryChanged. The model adds
 * rows in the background, so Reveal may not find the row at first; revealPending_ and following_
 * make each listing, insertion, layout change and show retry through one zero-delay timer. A
 * click, key or wheel turn stops the following, and entering_ keeps the selection change Reveal
 * makes from opening a folder.
 */
#include "ui/directory_list_box.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "ui/file_list_box.h"
#include "ui/folder_tree_model.h"

namespace zapic {

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QTreeView(parent), model_(new TFolderTreeModel(this)) {
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
    header()->hide();
    setUniformRowHeights(true);
    setAnimated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model lists folders in the background: the current folder is shown once it is there,
    // and kept in view while rows are added and sorted above it.
    auto follow = [this] {
        // Retries only while a reveal is unfinished or the user has not scrolled, clicked or typed
        // since the folder was entered.
        if (revealPending_ || following_) QueueReveal();
    };
    connect(model_, &TFolderTreeModel::Listed, this, follow);
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model_, &QAbstractItemModel::layoutChanged, this, follow);
    // Dragging or clicking the scroll bar also counts as the user taking over the view.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { StopFollowing(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // Reveal's own setCurrentIndex must not open anything, and in double-click mode
                // moving the highlight only highlights.
                if (!current.isValid() || entering_ || openOnDoubleClick_) return;
                Open(current);
            });
}

void TDirectoryListBox::Open(const QModelIndex& index) {
    QString path = model_->filePath(index);
    // Re-opening the current folder would re-enter it and reload the file list for nothing.
    if (path == directory_) return;
    // SetDirectory raises EInOutError for a folder without read or enter permission.
    try {
        SetDirectory(path);
    } catch (const Exception&) {
        // A folder that cannot be entered stays unselected; the tree keeps its place.
    }
}

QString TDirectoryListBox::HighlightedDirectory() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? model_->filePath(index) : directory_;
}

void TDirectoryListBox::SetOpenOnDoubleClick(bool on) {
    openOnDoubleClick_ = on;
    // In double-click mode a double click opens the folder, so it must not also expand or collapse
    // it.
    setExpandsOnDoubleClick(!on);
}

void TDirectoryListBox::SetItemHeight(int height) {
    setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(height));
}

void TDirectoryListBox::SetDrive(const QString& drive) {
    drive_ = drive;
    model_->SetRootPath(drive);
    // An invalid root index makes the view show the model's top level.
    setRootIndex({});
    // May raise EInOutError after drive_ and the model root have already been changed.
    SetDirectory(drive);
}

void TDirectoryListBox::SetDirectory(const QString& directory) {
    QFileInfo info(directory);
    // On a folder, the executable bit is the permission to enter it and the readable bit the
    // permission to list it.
    if (!info.isDir() || !info.isExecutable() || !info.isReadable())
        throw EInOutError("Cannot enter folder " + directory.toStdString());
    // For example "/home/u/../u/pics/" becomes "/home/u/pics", so the equality in Open and the
    // prefix test in Enter compare paths of the same form.
    Enter(QDir::cleanPath(info.absoluteFilePath()));
}

void TDirectoryListBox::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    // Deferred to a later event loop turn, after the show event has been handled.
    if (revealPending_) QTimer::singleShot(0, this, [this] { Reveal(); });
}

void TDirectoryListBox::mousePressEvent(QMouseEvent* event) {
    StopFollowing();
    QTreeView::mousePressEvent(event);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (!openOnDoubleClick_ || event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) Open(index);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    StopFollowing();
    if (openOnDoubleClick_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        Open(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TDirectoryListBox::wheelEvent(QWheelEvent* event) {
    StopFollowing();
    QTreeView::wheelEvent(event);
}

void TDirectoryListBox::QueueReveal() {
    // Many rowsInserted signals in one event loop turn lead to a single Reveal.
    if (revealQueued_) return;
    revealQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        revealQueued_ = false;
        Reveal();
    });
}

void TDirectoryListBox::Reveal() {
    QModelIndex index = model_->Reach(directory_);
    // The model has not yet listed the way down to the folder; revealPending_ is left as it was so
    // later signals retry.
    if (!index.isValid()) return;
    entering_ = true;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) expand(parent);
    setCurrentIndex(index);
    expand(index);
    // Centred when it comes into view; left where it is when it can be seen already.
    const bool seen = viewport()->rect().contains(visualRect(index));
    scrollTo(index, seen ? QAbstractItemView::EnsureVisible : QAbstractItemView::PositionAtCenter);
    entering_ = false;
    // Done once the folder's own row can be seen; until then every listing and showing retries.
    revealPending_ = !isVisible() || !visualRect(index).isValid();
}

void TDirectoryListBox::Enter(const QString& directory) {
    // The prefix gets a trailing slash so that with drive "/home/u" the folder "/home/u2" is not
    // taken as inside it; for drive "/" the prefix is "/" itself and every absolute path matches.
    if (drive_.isEmpty() || !(directory == drive_ || directory.startsWith(drive_.endsWith(QLatin1Char('/')) ? drive_ : drive_ + QLatin1Char('/')))) {
        drive_ = QStringLiteral("/");
        model_->SetRootPath(drive_);
        setRootIndex({});
    }
    directory_ = directory;
    revealPending_ = true;
    following_ = true;
    Reveal();
    if (fileList_) fileList_->SetDirectory(directory);
    emit DirectoryChanged();
}

} // namespace zapic
