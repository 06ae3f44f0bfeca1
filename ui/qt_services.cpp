#include "ui/qt_services.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace zapic {

namespace {
QString captionFor(TMsgDlgType type, const std::function<QString(int)>& texts) {
    // The platform's own captions of the four kinds of box, in the program's language.
    const auto caption = [&texts](int number, const char* english) {
        QString text = texts ? texts(number) : QString();
        return text.isEmpty() ? QString::fromLatin1(english) : text;
    };
    switch (type) {
    case TMsgDlgType::mtWarning: return caption(200, "Warning");
    case TMsgDlgType::mtError: return caption(201, "Error");
    case TMsgDlgType::mtInformation: return caption(202, "Information");
    case TMsgDlgType::mtConfirmation: return caption(203, "Confirm");
    case TMsgDlgType::mtCustom: break;
    }
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon iconFor(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    TMsgDlgBtn button;
    QMessageBox::StandardButton qt;
    TModalResult result;
};
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},         {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},            {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},   {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

// In a save dialog the type list follows a known extension as it is typed. Only the type shown
// changes: choosing a type the dialog's own way would rewrite the name being typed. The
// desktop's own dialogs have no name field to follow.
template <typename SuffixFor>
void FollowTypedExtension(QFileDialog& dialog, const TFileDialogRequest& request, const QStringList& filters,
                          SuffixFor suffixFor) {
    if (dialog.acceptMode() != QFileDialog::AcceptSave || !request.TypeOfExtension) return;
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!name || !types) return;
    QObject::connect(name, &QLineEdit::textChanged, &dialog, [&dialog, &request, filters, types, suffixFor](const QString& text) {
        const int type = request.TypeOfExtension(QFileInfo(text).suffix());
        if (type < 1 || type > filters.size() || types->currentText() == filters[type - 1]) return;
        const int at = types->findText(filters[type - 1]);
        if (at < 0) return;
        const QSignalBlocker quiet(types);
        types->setCurrentIndex(at);
        dialog.setDefaultSuffix(suffixFor(filters[type - 1]));
    });
}

// Dialogs belong to the window the user works in, so that the window manager keeps them, and
// that window after them, above the windows behind it.
QWidget* DialogParent(QWidget* owner) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return owner;
}

std::optional<TFileDialogResult> runFileDialog(QWidget* owner, const TFileDialogRequest& request,
                                               QFileDialog::AcceptMode mode) {
    QFileDialog dialog(owner, request.Title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                       : request.AllowMultiSelect     ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    if (mode == QFileDialog::AcceptSave && !request.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = QtNameFilters(request.Filter);
    dialog.setNameFilters(filters);
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    if (!request.InitialDir.isEmpty()) dialog.setDirectory(request.InitialDir);
    if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
    // The suffix added to a name typed without one follows the chosen type.
    const auto suffixFor = [&request, filters](const QString& nameFilter) {
        return ExtensionToAppend(request, int(filters.indexOf(nameFilter)) + 1);
    };
    dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixFor](const QString& nameFilter) { dialog.setDefaultSuffix(suffixFor(nameFilter)); });
    FollowTypedExtension(dialog, request, filters, suffixFor);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    TFileDialogResult result;
    result.Files = dialog.selectedFiles();
    result.FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.FilterIndex <= 0) result.FilterIndex = request.FilterIndex;
    return result;
}
} // namespace

QStringList QtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the masks from the last parentheses of the entry, so they carry the real ones.
        QString description = parts[i];
        qsizetype paren = description.lastIndexOf(QLatin1Char('('));
        if (paren > 0) description = description.left(paren).trimmed();
        out << description + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return out;
}

TModalResult TQtServices::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    QMessageBox box(iconFor(type), captionFor(type, texts_), text, QMessageBox::NoButton, DialogParent(owner_));
    for (const auto& b : kButtons)
        if (buttons & b.button) box.addButton(b.qt);
    if (buttons == 0) box.addButton(QMessageBox::Ok);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return mrNone;
    const auto standard = box.standardButton(clicked);
    for (const auto& b : kButtons)
        if (b.qt == standard) return b.result;
    return mrNone;
}

void TQtServices::ShowException(const QString& message) {
    QMessageBox::critical(DialogParent(owner_), QApplication::applicationDisplayName(), LocalizedFailure(message, texts_));
}

std::optional<TFileDialogResult> TQtServices::SaveFileDialog(const TFileDialogRequest& request) {
    return runFileDialog(DialogParent(owner_), request, QFileDialog::AcceptSave);
}

std::optional<TFileDialogResult> TQtServices::OpenFileDialog(const TFileDialogRequest& request) {
    return runFileDialog(DialogParent(owner_), request, QFileDialog::AcceptOpen);
}

std::optional<QColor> TQtServices::ChooseColor(const QColor& initial) {
    QColor chosen = QColorDialog::getColor(initial, DialogParent(owner_));
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

void TQtServices::PlaySound(TSound sound) {
    // freedesktop sound events through the one player, else the display's bell.
    const char* event = sound == TSound::CriticalStop  ? "dialog-error"
                        : sound == TSound::Exclamation ? "dialog-warning"
                                                       : "bell";
    if (sounds_.Play(event) == TSoundPlayer::TResult::Unavailable) QApplication::beep();
}

bool DesktopHandles(const QString& mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // Without the tool there is no telling: the desktop is left to try.
    if (!query.waitForStarted(5000)) return true;
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool TQtServices::OpenWithDesktop(const QString& fileOrUrl) {
    QUrl url = QUrl::fromUserInput(fileOrUrl, QStringLiteral("."), QUrl::AssumeLocalFile);
    // With no file manager installed, xdg-open hands a folder to a web browser or to nothing,
    // and tells only by its exit status, after the call has returned.
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir() && !DesktopHandles(QStringLiteral("inode/directory")))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace zapic
