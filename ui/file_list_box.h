#pragma once
// The file list: the files of one folder that match a mask, sorted as a user expects
// (case-insensitive, numbers by value). A file picked, by a click on it (the selected one too),
// by the keyboard or by SetItemIndex, is reported by ItemPicked.
#include <QListView>
#include <QStringList>

#include "ui/file_mask.h"

namespace zapic {

class TFileListModel;

class TFileListBox : public QListView {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    // Lists the folder; an empty or unreadable folder gives an empty list.
    void SetDirectory(const QString& directory);
    QString Mask() const { return mask_.Text(); }
    void SetMask(const QString& mask);
    void Update();

    int Count() const;
    // File names without folder, in list order.
    const QStringList& Items() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    // Full path of the selected file, or empty.
    QString FileName() const;
    QString FullPath(int index) const;
    void SetItemHeight(int height);

signals:
    void ItemPicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TFileListModel* model_;
    QString directory_;
    TFileMask mask_;
    bool pressedOnSelected_ = false; // the button went down on the item already selected
};

} // namespace zapic
