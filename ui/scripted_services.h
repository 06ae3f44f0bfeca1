#pragma once
// Services for tests: the answers are scripted in advance, and everything shown, asked and
// played is recorded. An unscripted message box answers with its first button in the order
// OK, Yes, No, Cancel; an unscripted file or colour dialog is cancelled.
#include <deque>
#include <vector>

#include "ui/services.h"

namespace zapic {

class TScriptedServices : public TServices {
public:
    struct Message {
        QString Text;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
    };

    std::vector<Message> Messages;
    std::vector<QString> Exceptions;
    std::vector<TSound> Sounds;
    std::vector<TFileDialogRequest> SaveRequests;
    std::vector<TFileDialogRequest> OpenRequests;
    std::vector<QColor> ColorRequests;
    std::vector<QString> Opened;

    std::deque<TModalResult> MessageAnswers;
    std::deque<std::optional<TFileDialogResult>> SaveAnswers;
    std::deque<std::optional<TFileDialogResult>> OpenAnswers;
    std::deque<std::optional<QColor>> ColorAnswers;
    bool OpenSucceeds = true;

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowException(const QString& message) override;
    std::optional<TFileDialogResult> SaveFileDialog(const TFileDialogRequest& request) override;
    std::optional<TFileDialogResult> OpenFileDialog(const TFileDialogRequest& request) override;
    std::optional<QColor> ChooseColor(const QColor& initial) override;
    void PlaySound(TSound sound) override;
    bool OpenWithDesktop(const QString& fileOrUrl) override;

    void ClearRecords();
};

} // namespace zapic
