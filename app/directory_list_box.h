#pragma once
// The folder tree: the folders of one drive (a root: "/", the home folder or a mounted
// volume), with the current folder selected. A linked file list follows the current folder
// before DirectoryChanged is reported.
#include <QTreeView>

#include "platform/exceptions.h"

class QFileSystemModel;

namespace zapic {

// A folder that cannot be entered.
class EInOutError : public Exception { using Exception::Exception; };

class TFileListBox;

class TDirectoryListBox : public QTreeView {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    void SetFileList(TFileListBox* fileList) { fileList_ = fileList; }
    QString Drive() const { return drive_; }
    // Shows the drive's folders; the current folder becomes the drive itself.
    void SetDrive(const QString& drive);
    QString Directory() const { return directory_; }
    // Raises EInOutError when the folder cannot be entered.
    void SetDirectory(const QString& directory);
    void SetItemHeight(int height);

signals:
    void DirectoryChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Enter(const QString& directory);
    void Reveal();

    QFileSystemModel* model_;
    TFileListBox* fileList_ = nullptr;
    QString drive_;
    QString directory_;
    bool entering_ = false;
    bool revealPending_ = false;
};

} // namespace zapic
