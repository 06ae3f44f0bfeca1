#pragma once
// The folders below one root, for the folder tree. A folder's child folders are read on a thread
// when it is first opened, so a folder of very many files costs the window nothing: only its
// folders ever reach this side. Hidden (dot) folders stay out. A folder read once is watched and
// read again when folders come or go in it.
#include <QAbstractItemModel>
#include <QFileSystemWatcher>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

namespace zapic {

class TFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    // Shows the folders below root; the root itself is the invisible top (an invalid index).
    void SetRootPath(const QString& root);
    QString RootPath() const { return root_->path; }
    // The folder's row, made at once when it is not listed yet; invalid for the root and for a
    // path that is no folder below the root.
    QModelIndex Reach(const QString& path);
    // The folder's row if it is there already.
    QModelIndex index(const QString& path) const;
    QString filePath(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The child folders of path have been read.
    void Listed(const QString& path);

private:
    struct TNode {
        QString name;
        QString path;
        TNode* parent = nullptr;
        std::vector<std::unique_ptr<TNode>> children;
        bool listed = false;
        bool listing = false;
    };

    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(TNode* node) const;
    TNode* Find(const QString& path, bool make);
    TNode* Child(TNode* node, const QString& name) const;
    void List(TNode* node, bool again = false);
    void ListChanged();
    void Take(uint64_t generation, const QString& path, const QStringList& names);

    std::unique_ptr<TNode> root_;
    uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<bool>> stop_;
    QFileSystemWatcher watcher_;
    QSet<QString> changed_;
    QTimer changedTimer_;
    QThreadPool pool_;
};

} // namespace zapic
