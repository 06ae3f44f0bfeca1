#include "ui/file_list_box.h"

#include <QAbstractListModel>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMouseEvent>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <utility>

#include "ui/natural_order.h"
#include "ui/program_icons.h"

namespace zapic {

class TFileListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(names.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= names.size()) return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return names[index.row()];
        if (role == Qt::DecorationRole) return FileTypeIcon(names[index.row()]);
        return {};
    }
    void Remove(int row) {
        beginRemoveRows({}, row, row);
        names.removeAt(row);
        endRemoveRows();
    }
    void Reset(QStringList list) {
        beginResetModel();
        names = std::move(list);
        endResetModel();
    }
    QStringList names;
};

struct TListingJob {
    uint64_t serial = 0;
    std::atomic<bool> stop{false};
    std::unique_ptr<QDirIterator> entries;
    QString mask;
    QStringList names; // the worker's until done; then the list's
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> thread;
};

namespace {

// Reads up to `limit` more entries (all when negative); true when the folder has been read to
// its end, false when the limit or a stop came first.
bool ReadEntries(QDirIterator& entries, const TFileMask& mask, QStringList& names, int limit,
                 const std::atomic<bool>* stop) {
    for (int read = 0; entries.hasNext(); ++read) {
        if (read == limit) return false;
        if (stop && (read & 255) == 0 && stop->load(std::memory_order_relaxed)) return false;
        entries.next();
        QString name = entries.fileName();
        if (mask.Matches(name)) names << std::move(name);
    }
    return true;
}

void SortNaturally(QStringList& names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        int order = NaturalCompare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

} // namespace

TFileListBox::TFileListBox(QWidget* parent)
    : QListView(parent), model_(new TFileListModel(this)), watcher_(new QFileSystemWatcher(this)),
      reloadTimer_(new QTimer(this)) {
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(kReloadDelayMs);
    connect(reloadTimer_, &QTimer::timeout, this, [this] { FolderChanged(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reloadTimer_->start(); });
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    // A click moves the current item before it selects it, so the pick is reported once the
    // selection has followed; a click on the selected item changes nothing and is told apart.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int index = ItemIndex();
        if (index < 0) return;
        // Picked in the list a reload keeps shown: the new list selects it too.
        if (Listing()) pendingName_ = model_->names[index];
        emit ItemPicked();
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const bool again = pressedOnSelected_ && index.row() == ItemIndex();
        pressedOnSelected_ = false;
        if (again) emit ItemPicked();
    });
}

void TFileListBox::mousePressEvent(QMouseEvent* event) {
    // A right click opens the menu of the file under it; it does not pick that file.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    pressedOnSelected_ = at.isValid() && at.row() == ItemIndex();
    QListView::mousePressEvent(event);
}

void TFileListBox::SetItemHeight(int height) {
    setStyleSheet(QStringLiteral("QListView::item { height: %1px; }").arg(height));
}

TFileListBox::~TFileListBox() {
    StopListing();
    for (const auto& job : stopped_) job->thread->wait();
}

void TFileListBox::SetDirectory(const QString& directory) {
    if (directory != directory_) pendingName_.clear();
    directory_ = directory;
    Watch();
    Update();
}

void TFileListBox::Watch() {
    const QStringList watched = watcher_->directories();
    if (watched.size() == 1 && watched.first() == directory_) return;
    if (!watched.isEmpty()) watcher_->removePaths(watched);
    reloadTimer_->stop();
    reloadWhenListed_ = false;
    // A folder that cannot be watched is still listed; F5 reads it again.
    if (!directory_.isEmpty()) watcher_->addPath(directory_);
}

void TFileListBox::FolderChanged() {
    if (Listing()) {
        // Read again once this reading is done, rather than start over at every change.
        reloadWhenListed_ = true;
        return;
    }
    Reload();
}

void TFileListBox::Reload() {
    reloadTimer_->stop();
    reloadWhenListed_ = false;
    const int selected = ItemIndex();
    if (selected >= 0) pendingName_ = model_->names[selected];
    keptScroll_ = verticalScrollBar()->value();
    Read(true);
}

void TFileListBox::SetMask(const QString& mask) {
    mask_ = TFileMask(mask);
    Update();
}

void TFileListBox::Update() {
    keptScroll_ = -1;
    Read(false);
}

void TFileListBox::Read(bool keepShown) {
    StopListing();
    QStringList names;
    // Dot-files stay out of the list, as on every file list of this desktop.
    auto entries = directory_.isEmpty() ? nullptr
                                        : std::make_unique<QDirIterator>(directory_, QDir::Files | QDir::System);
    if (!entries || ReadEntries(*entries, mask_, names, kEntriesReadAtOnce, nullptr)) {
        SortNaturally(names);
        ShowList(std::move(names));
        if (!pendingName_.isEmpty()) SelectQuietly(pendingName_);
        emit Listed();
        return;
    }
    if (!keepShown) ShowList({});
    auto job = std::make_shared<TListingJob>();
    job->entries = std::move(entries);
    job->mask = mask_.Text();
    job->names = std::move(names);
    // The thread sees the job but does not own it: the list waits for every thread it started.
    job->serial = ++serial_;
    TListingJob* work = job.get();
    job->thread.reset(QThread::create([this, work, serial = job->serial] {
        const TFileMask mask(work->mask); // a pattern of its own: the list's is used on this side
        if (!ReadEntries(*work->entries, mask, work->names, -1, &work->stop)) return;
        SortNaturally(work->names);
        if (work->stop.load()) return;
        work->done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, [this, serial] { Finish(serial); }, Qt::QueuedConnection);
    }));
    job_ = std::move(job);
    job_->thread->start(QThread::LowPriority);
}

void TFileListBox::StopListing() {
    if (job_) {
        job_->stop = true;
        stopped_.push_back(std::move(job_));
    }
    std::erase_if(stopped_, [](const std::shared_ptr<TListingJob>& job) { return job->thread->isFinished(); });
}

void TFileListBox::Finish(uint64_t serial) {
    if (!job_ || job_->serial != serial) return; // a listing since replaced
    const std::shared_ptr<TListingJob> job = job_;
    if (!job->done.load(std::memory_order_acquire)) return;
    // Its thread is about to end; waiting for that could wait for a core on a busy machine.
    stopped_.push_back(std::move(job_));
    ShowList(std::move(job->names));
    if (!pendingName_.isEmpty()) SelectQuietly(pendingName_);
    emit Listed();
    if (std::exchange(reloadWhenListed_, false)) reloadTimer_->start();
}

void TFileListBox::FinishListing() {
    if (!job_) return;
    job_->thread->wait();
    Finish(job_->serial);
}

void TFileListBox::ShowList(QStringList names) {
    {
        QSignalBlocker block(selectionModel());
        model_->Reset(std::move(names));
    }
    // A reload leaves the view where it was; SelectQuietly then scrolls only if the selected
    // file would be out of sight.
    if (keptScroll_ >= 0) {
        doItemsLayout();
        verticalScrollBar()->setValue(std::exchange(keptScroll_, -1));
    }
}

void TFileListBox::SelectQuietly(QString name) {
    pendingName_ = name;
    if (Listing()) return;
    pendingName_.clear();
    const int index = int(model_->names.indexOf(name));
    if (index < 0) return;
    QSignalBlocker quiet(selectionModel());
    SetItemIndex(index);
    viewport()->update();
}

int TFileListBox::Count() const { return int(model_->names.size()); }

const QStringList& TFileListBox::Items() const { return model_->names; }

int TFileListBox::ItemIndex() const {
    QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void TFileListBox::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) {
        selectionModel()->clear();
        return;
    }
    QModelIndex item = model_->index(index);
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    scrollTo(item);
}

void TFileListBox::RemoveItem(int index) {
    if (index < 0 || index >= Count()) return;
    QSignalBlocker block(selectionModel());
    selectionModel()->clear();
    model_->Remove(index);
}

QString TFileListBox::FullPath(int index) const {
    if (index < 0 || index >= Count()) return {};
    return QDir(directory_).filePath(model_->names[index]);
}

QString TFileListBox::FileName() const { return FullPath(ItemIndex()); }

} // namespace zapic
