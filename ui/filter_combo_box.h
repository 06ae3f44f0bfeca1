#pragma once
// The file-type filter box: shows the descriptions of a filter "description|mask|...";
// choosing one applies its mask to the linked file list, then reports FilterChanged.
#include <QComboBox>
#include <QStringList>

namespace zapic {

class TFileListBox;

class TFilterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TFilterComboBox(QWidget* parent = nullptr);

    void SetFileList(TFileListBox* fileList) { fileList_ = fileList; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter);
    // The mask of the chosen entry ("*.*" when there is none).
    QString Mask() const;

signals:
    void FilterChanged();

private:
    TFileListBox* fileList_ = nullptr;
    QString filter_;
    QStringList masks_;
};

} // namespace zapic
