#pragma once
// The services as the desktop gives them: Qt dialogs, freedesktop sounds, QDesktopServices.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/services.h"
#include "ui/sound_player.h"

namespace zapic {

class TQtServices : public TServices {
public:
    // Dialogs are owned by `owner` when it is set (it may be set later).
    explicit TQtServices(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // UI texts by number, for the boxes' captions; English while it is unset or a text is empty.
    void SetTexts(std::function<QString(int number)> texts) { texts_ = std::move(texts); }

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowException(const QString& message) override;
    std::optional<TFileDialogResult> SaveFileDialog(const TFileDialogRequest& request) override;
    std::optional<TFileDialogResult> OpenFileDialog(const TFileDialogRequest& request) override;
    std::optional<QColor> ChooseColor(const QColor& initial) override;
    void PlaySound(TSound sound) override;
    // A folder is opened only where the desktop names a program for folders (a file manager).
    bool OpenWithDesktop(const QString& fileOrUrl) override;

private:
    QPointer<QWidget> owner_;
    TSoundPlayer sounds_;
    std::function<QString(int)> texts_;
};

// Whether the desktop names a default program for `mimeType` (as `xdg-mime query default`
// finds it); true when that cannot be told.
bool DesktopHandles(const QString& mimeType);

// "Text (*.a *.b)|*.a;*.b|..." as Qt's name filters, one per entry.
QStringList QtNameFilters(const QString& filter);

} // namespace zapic
