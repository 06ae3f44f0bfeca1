#pragma once
// The services as the desktop gives them: Qt dialogs, freedesktop sounds, QDesktopServices.
#include <QPointer>
#include <QWidget>

#include "ui/services.h"
#include "ui/sound_player.h"

namespace zapic {

class TQtServices : public TServices {
public:
    // Dialogs are owned by `owner` when it is set (it may be set later).
    explicit TQtServices(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowException(const QString& message) override;
    std::optional<TFileDialogResult> SaveFileDialog(const TFileDialogRequest& request) override;
    std::optional<TFileDialogResult> OpenFileDialog(const TFileDialogRequest& request) override;
    std::optional<QColor> ChooseColor(const QColor& initial) override;
    void PlaySound(TSound sound) override;
    bool OpenWithDesktop(const QString& fileOrUrl) override;

private:
    QPointer<QWidget> owner_;
    TSoundPlayer sounds_;
};

// "Text (*.a *.b)|*.a;*.b|..." as Qt's name filters, one per entry.
QStringList QtNameFilters(const QString& filter);

} // namespace zapic
