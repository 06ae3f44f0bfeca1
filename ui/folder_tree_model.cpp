/*
 * Holds a tree of folders below one root, each node owning its children sorted by Before and
 * reporting every change through the model's row signals. A folder's children are read on a thread
 * pool, at the latest when the view asks to fetch them; the result comes back queued to Take,
 * which merges it into the node's children. A generation number and a shared stop flag, both
 * renewed by SetRootPath, make readings of an earlier root stop or be ignored. A folder read once
 * is watched, and changes to it are gathered and read again after a pause.
 */
#include "ui/folder_tree_model.h"

#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "ui/natural_order.h"

namespace zapic {

namespace {

// Breaks ties of NaturalCompare by plain comparison, giving distinct names a strict order. Both
// sorting and the binary search in Child rely on this order.
bool Before(const QString& a, const QString& b) {
    const int order = NaturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

QString Join(const QString& folder, const QString& name) {
    // A root of "/" already ends in a slash, so children get "/name" rather than "//name".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<TNode>()), stop_(std::make_shared<std::atomic<bool>>(false)) {
    // Two threads read folders; further readings wait in the pool's queue.
    pool_.setMaxThreadCount(2);
    // A folder being filled with files changes many times a second: it is read again once
    // it has been still for a moment.
    changedTimer_.setSingleShot(true);
    changedTimer_.setInterval(300);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        // Paths are gathered in a set, and each change restarts the timer, so a burst reads each
        // folder once.
        changed_.insert(path);
        changedTimer_.start();
    });
    connect(&changedTimer_, &QTimer::timeout, this, &TFolderTreeModel::ListChanged);
}

TFolderTreeModel::~TFolderTreeModel() {
    // Makes running readings return early, then waits for all of them before the model goes.
    stop_->store(true);
    pool_.waitForDone();
}

void TFolderTreeModel::SetRootPath(const QString& root) {
    const QString path = QDir::cleanPath(root);
    if (path == root_->path) return;
    beginResetModel();
    // The old flag is set for readings of the old root, and new readings get a fresh flag.
    stop_->store(true);
    stop_ = std::make_shared<std::atomic<bool>>(false);
    // Take drops results still queued from the old root.
    ++generation_;
    root_ = std::make_unique<TNode>();
    root_->path = path;
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) watcher_.removePaths(watched);
    changed_.clear();
    endResetModel();
    List(root_.get());
}

TFolderTreeModel::TNode* TFolderTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : root_.get();
}

QModelIndex TFolderTreeModel::IndexOf(TNode* node) const {
    if (!node || node == root_.get() || !node->parent) return {};
    const auto& siblings = node->parent->children;
    // Linear in the number of siblings; the row is the node's position among them.
    const auto at = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
    return createIndex(int(at - siblings.begin()), 0, node);
}

TFolderTreeModel::TNode* TFolderTreeModel::Child(TNode* node, const QString& name) const {
    // Binary search, valid only while children stay sorted by Before.
    const auto at = std::lower_bound(node->children.begin(), node->children.end(), name,
                                     [](const auto& child, const QString& n) { return Before(child->name, n); });
    return at != node->children.end() && (*at)->name == name ? at->get() : nullptr;
}

TFolderTreeModel::TNode* TFolderTreeModel::Find(const QString& path, bool make) {
    if (root_->path.isEmpty()) return nullptr;
    const QString clean = QDir::cleanPath(path);
    if (clean == root_->path) return root_.get();
    // The prefix ends in a slash, so with root "/a/b" the path "/a/bc" is rejected. Example: root
    // "/home/u" and path "/home/u/x/y" give the prefix "/home/u/" and the steps x, then y.
    const QString prefix = Join(root_->path, QString());
    if (!clean.startsWith(prefix)) return nullptr;
    TNode* node = root_.get();
    for (const QString& name : clean.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        TNode* child = Child(node, name);
        if (!child) {
            const QString childPath = Join(node->path, name);
            if (!make || !QFileInfo(childPath).isDir()) return nullptr;
            // Made ahead of its folder's listing, which takes it in when it comes.
            const auto at = std::lower_bound(node->children.begin(), node->children.end(), name,
                                             [](const auto& c, const QString& n) { return Before(c->name, n); });
            // Inserted at its sorted place with row signals, keeping Child's binary search valid.
            const int row = int(at - node->children.begin());
            beginInsertRows(IndexOf(node), row, row);
            auto made = std::make_unique<TNode>();
            made->name = name;
            made->path = childPath;
            made->parent = node;
            child = made.get();
            node->children.insert(node->children.begin() + row, std::move(made));
            endInsertRows();
        }
        node = child;
    }
    return node;
}

QModelIndex TFolderTreeModel::Reach(const QString& path) {
    TNode* node = Find(path, true);
    // Each folder above is read, so when its listing arrives the node made here is matched by name
    // rather than added twice.
    for (TNode* up = node ? node->parent : nullptr; up; up = up->parent) List(up);
    return IndexOf(node);
}

QModelIndex TFolderTreeModel::index(const QString& path) const {
    // With make false Find inserts nothing.
    return IndexOf(const_cast<TFolderTreeModel*>(this)->Find(path, false));
}

QString TFolderTreeModel::filePath(const QModelIndex& index) const {
    return index.isValid() ? NodeOf(index)->path : QString();
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TNode* node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size())) return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
    return child.isValid() ? IndexOf(NodeOf(child)->parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.column() > 0) return 0;
    return int(NodeOf(parent)->children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return NodeOf(index)->name;
    if (role == Qt::DecorationRole) {
        static const QIcon folder = QFileIconProvider().icon(QFileIconProvider::Folder);
        return folder;
    }
    return {};
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
    const TNode* node = NodeOf(parent);
    // An unread folder claims children, so the view offers to open it and calls fetchMore.
    return !node->listed || !node->children.empty();
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const { return !NodeOf(parent)->listed; }

void TFolderTreeModel::fetchMore(const QModelIndex& parent) { List(NodeOf(parent)); }

void TFolderTreeModel::ListChanged() {
    // Emptied before reading, so changes arriving meanwhile start a new round.
    const QSet<QString> changed = std::exchange(changed_, {});
    for (const QString& path : changed)
        if (TNode* node = Find(path, false); node && node->listed) List(node, true);
}

void TFolderTreeModel::List(TNode* node, bool again) {
    // `listing` keeps one reading per folder at a time; `again` reads a listed folder anew.
    if ((node->listed && !again) || node->listing || node->path.isEmpty()) return;
    node->listing = true;
    // The path, stop flag and generation are copied, since the node may be gone when the result
    // arrives.
    pool_.start([this, stop = stop_, generation = generation_, path = node->path] {
        QStringList names;
        QDirIterator entries(path, QDir::Dirs | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            if (stop->load()) return;
            names << entries.nextFileInfo().fileName();
        }
        // Sorted on the worker so that Take only merges.
        std::sort(names.begin(), names.end(), Before);
        if (stop->load()) return;
        QMetaObject::invokeMethod(
            this, [this, generation, path, names = std::move(names)] { Take(generation, path, names); },
            Qt::QueuedConnection);
    });
}

void TFolderTreeModel::Take(uint64_t generation, const QString& path, const QStringList& names) {
    if (generation != generation_) return;
    // Found again by path, since the node may have gone since the reading began.
    TNode* node = Find(path, false);
    if (!node) return;
    node->listing = false;
    // Watched from its first reading on, so only folders once opened are watched.
    if (!node->listed) watcher_.addPath(path);
    node->listed = true;
    const QModelIndex parent = IndexOf(node);
    auto& children = node->children;
    // A folder the listing leaves out goes unless it is there still (a hidden one reached by path).
    auto keepOrDrop = [&](size_t row) {
        if (QFileInfo(children[row]->path).isDir()) return true;
        beginRemoveRows(parent, int(row), int(row));
        children.erase(children.begin() + qsizetype(row));
        endRemoveRows();
        return false;
    };
    size_t i = 0;
    qsizetype j = 0;
    // Merges two lists sorted by Before. Example: children [a, c] and names [a, b, d]: a matches;
    // b comes before c and is inserted at row 1; c is not listed, so it is kept while it is still
    // a folder; then d is inserted after it.
    while (j < names.size()) {
        if (i < children.size() && children[i]->name == names[j]) {
            ++i, ++j;
        } else if (i < children.size() && Before(children[i]->name, names[j])) {
            if (keepOrDrop(i)) ++i;
        } else {
            qsizetype end = j;
            while (end < names.size() && (i >= children.size() || Before(names[end], children[i]->name))) ++end;
            beginInsertRows(parent, int(i), int(i + size_t(end - j)) - 1);
            std::vector<std::unique_ptr<TNode>> run;
            for (; j < end; ++j) {
                auto made = std::make_unique<TNode>();
                made->name = names[j];
                made->path = Join(path, names[j]);
                made->parent = node;
                run.push_back(std::move(made));
            }
            const size_t count = run.size();
            children.insert(children.begin() + qsizetype(i), std::make_move_iterator(run.begin()),
                            std::make_move_iterator(run.end()));
            endInsertRows();
            i += count;
        }
    }
    // Children after the last name are not in the listing; each goes unless it is still a folder.
    while (i < children.size())
        if (keepOrDrop(i)) ++i;
    emit Listed(path);
}

} // namespace zapic
