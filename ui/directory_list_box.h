#pragma once
// The folder tree: the folders of one drive (a root: "/", the home folder or a mounted
// volume), with the current folder selected. A linked file list follows the current folder
// before DirectoryChanged is reported.
#include <QTreeView>

#include "platform/exceptions.h"

namespace zapic {

// A folder that cannot be entered.
class EInOutError : public Exception { using Exception::Exception; };

class TFileListBox;
class TFolderTreeModel;

class TDirectoryListBox : public QTreeView {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    void SetFileList(TFileListBox* fileList) { fileList_ = fileList; }
    QString Drive() const { return drive_; }
    // Shows the drive's folders; the current folder becomes the drive itself.
    void SetDrive(const QString& drive);
    QString Directory() const { return directory_; }
    // The folder the user has highlighted (a single click or the arrow keys), which need not be
    // the current one where a double click opens; the current folder when none is.
    QString HighlightedDirectory() const;
    // Raises EInOutError when the folder cannot be entered.
    void SetDirectory(const QString& directory);
    void SetItemHeight(int height);
    // A single click only highlights a folder; a double click or Enter opens it.
    void SetOpenOnDoubleClick(bool on);

signals:
    void DirectoryChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Enter(const QString& directory);
    void Open(const QModelIndex& index);
    void Reveal();
    void QueueReveal();
    void StopFollowing() { following_ = false; }

    TFolderTreeModel* model_;
    TFileListBox* fileList_ = nullptr;
    QString drive_;
    QString directory_;
    bool entering_ = false;
    bool openOnDoubleClick_ = false;
    bool revealPending_ = false;
    // While the model lists folders around the current one, rows come and go above it; it is
    // brought back into view after each change until the user scrolls or picks.
    bool following_ = false;
    bool revealQueued_ = false;
};

} // namespace zapic
