#pragma once
// The file list: the files of one folder that match a mask, sorted as a user expects
// (case-insensitive, numbers by value). A file picked, by a click on it (the selected one too),
// by the keyboard or by SetItemIndex, is reported by ItemPicked.
// A large folder is read and sorted on a thread of its own, so the window never waits for it:
// the list stays empty until Listed, and a name to select waits for it too.
// The list follows its folder: files that other programs add, remove or rename show up after a
// moment (a file-system watcher), with the selection and the scroll position kept.
#include <QListView>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/file_mask.h"

class QFileSystemWatcher;
class QTimer;

namespace zapic {

class TFileListModel;
struct TListingJob;

class TFileListBox : public QListView {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);
    ~TFileListBox() override;

    QString Directory() const { return directory_; }
    // Lists the folder; an empty or unreadable folder gives an empty list.
    void SetDirectory(const QString& directory);
    QString Mask() const { return mask_.Text(); }
    void SetMask(const QString& mask);
    void Update();
    // Reads the folder again, keeping the selected file selected (without reporting it as
    // picked) and the list where it was scrolled to; the old list stays until the new one is
    // there.
    void Reload();

    int Count() const;
    // File names without folder, in list order.
    const QStringList& Items() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    // Full path of the selected file, or empty.
    QString FileName() const;
    QString FullPath(int index) const;
    // Takes a file that has gone out of the list, leaving nothing selected.
    void RemoveItem(int index);
    void SetItemHeight(int height);

    // True while the folder is still being read; the list is empty until it is there, or, for
    // a reload, the old list stays.
    bool Listing() const { return job_ != nullptr; }
    // Waits for a listing under way and shows its result at once.
    void FinishListing();
    // Selects the file without reporting it as picked (it is shown already), now or, while the
    // folder is being read, as soon as the list is there.
    void SelectQuietly(QString name);

    // Folders with at most this many entries are read at once; larger ones on a thread.
    static constexpr int kEntriesReadAtOnce = 2000;

    // How long the list waits after a change in its folder before it reads it again, so that a
    // burst of changes costs one reading.
    static constexpr int kReloadDelayMs = 250;

signals:
    void ItemPicked();
    // The list of the folder is complete (after every Update, at once or later).
    void Listed();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Reads the folder; `keepShown`: the list shown stays until the new one replaces it.
    void Read(bool keepShown);
    void Watch();
    void FolderChanged();
    void ShowList(QStringList names);
    void Finish(uint64_t serial);
    void StopListing();

    TFileListModel* model_;
    std::shared_ptr<TListingJob> job_;
    // Jobs stopped or done whose threads may still run: waited for before the list goes, as
    // they call back into it.
    std::vector<std::shared_ptr<TListingJob>> stopped_;
    uint64_t serial_ = 0;
    QString pendingName_;
    QString directory_;
    TFileMask mask_;
    bool pressedOnSelected_ = false; // the button went down on the item already selected
    QFileSystemWatcher* watcher_;
    QTimer* reloadTimer_;
    bool reloadWhenListed_ = false; // the folder changed while it was being read
    int keptScroll_ = -1;           // the scroll position to take again once a reload is shown
};

} // namespace zapic
