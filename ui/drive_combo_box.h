#pragma once
// The drive box. Linux has no drive letters; its "drives" are the root, the home folder and
// the mounted volumes of real file systems. Choosing one shows it in the linked folder tree.
#include <QComboBox>

namespace zapic {

class TDirectoryListBox;

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void SetDirList(TDirectoryListBox* dirList) { dirList_ = dirList; }
    // Re-reads the mounted volumes.
    void Refresh();
    QString Drive() const;
    // The drive that holds `path` (the longest root that is a prefix of it).
    QString DriveOf(const QString& path) const;
    // Selects the drive holding `path` without telling the folder tree.
    void ShowDriveOf(const QString& path);

private:
    TDirectoryListBox* dirList_ = nullptr;
};

} // namespace zapic
