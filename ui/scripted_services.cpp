/*
 * Each service appends its arguments to a public record and returns the next scripted answer from
 * its queue, or a fallback once the queue is empty. Answers are consumed one per call, in call
 * order.
 */
#include "ui/scripted_services.h"

namespace zapic {

namespace {
template <typename T>
T next(std::deque<T>& answers, T fallback) {
    if (!answers.empty()) {
        fallback = std::move(answers.front());
        answers.pop_front();
    }
    return fallback;
}
} // namespace

TModalResult TScriptedServices::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    Messages.push_back({text, type, buttons});
    // With buttons mbYes|mbNo|mbCancel and no scripted answer the result is mrYes; with no buttons
    // it is mrOk.
    TModalResult fallback = (buttons & mbOK) ? mrOk
                            : (buttons & mbYes) ? mrYes
                            : (buttons & mbNo) ? mrNo
                            : (buttons & mbCancel) ? mrCancel
                                                   : mrOk;
    return next(MessageAnswers, fallback);
}

void TScriptedServices::ShowException(const QString& message) { Exceptions.push_back(message); }

std::optional<TFileDialogResult> TScriptedServices::SaveFileDialog(const TFileDialogRequest& request) {
    SaveRequests.push_back(request);
    return next(SaveAnswers, std::optional<TFileDialogResult>{});
}

std::optional<TFileDialogResult> TScriptedServices::OpenFileDialog(const TFileDialogRequest& request) {
    OpenRequests.push_back(request);
    return next(OpenAnswers, std::optional<TFileDialogResult>{});
}

std::optional<QColor> TScriptedServices::ChooseColor(const QColor& initial) {
    ColorRequests.push_back(initial);
    return next(ColorAnswers, std::optional<QColor>{});
}

void TScriptedServices::PlaySound(TSound sound) { Sounds.push_back(sound); }

bool TScriptedServices::OpenWithDesktop(const QString& fileOrUrl) {
    Opened.push_back(fileOrUrl);
    return OpenSucceeds;
}

// Only the records are cleared; queued answers and OpenSucceeds stay for the next calls.
void TScriptedServices::ClearRecords() {
    Messages.clear();
    Exceptions.clear();
    Sounds.clear();
    SaveRequests.clear();
    OpenRequests.clear();
    ColorRequests.clear();
    Opened.clear();
}

} // namespace zapic
