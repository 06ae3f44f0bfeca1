#pragma once
// Makes its owner window accept local files dragged from the desktop and reports each drop.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QWidget;

namespace zapic {

class TFileDrag : public QObject {
    Q_OBJECT
public:
    // With an owner that is not a widget, nothing is attached and no drop ever arrives.
    explicit TFileDrag(QObject* owner);
    ~TFileDrag() override;

    // Full paths of the files of the last drop, in the order the desktop gave them.
    const QStringList& Files() const { return files_; }
    int FileCount() const { return int(files_.size()); }
    bool EnableDrop() const { return enableDrop_; }
    void SetEnableDrop(bool value);

    std::function<void(QObject* sender)> OnDrop;

    // What a drop of these paths does; the event filter calls it, tests may too.
    void HandleDrop(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    QStringList files_;
    bool enableDrop_ = false;
};

} // namespace zapic
