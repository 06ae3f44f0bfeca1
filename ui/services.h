#pragma once
// What the windows ask of the desktop through the user: message boxes, file and colour
// dialogs, sounds, opening files and addresses. Tests put a scripted implementation in place.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zapic {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, or-ed together.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

// Results of a message box; mrNone when it was closed without a button.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

enum class TSound { CriticalStop, Exclamation, Beep };

// What a file dialog starts from and what it gives back. Filter is "description|mask|...".
struct TFileDialogRequest {
    QString Title;
    QString Filter;
    int FilterIndex = 1; // 1-based, as the dialogs count their filter entries
    QString FileName;    // full path of the file proposed or chosen last
    QString InitialDir;
    QString DefaultExt;  // without the dot; appended to a name typed without one
    bool AllowMultiSelect = false;
    bool OverwritePrompt = false;
    // For a save dialog: the filter entry (1-based) of a type whose extension this is, or 0. The
    // type list follows a known extension as it is typed.
    std::function<int(const QString& extension)> TypeOfExtension;
};

struct TFileDialogResult {
    QStringList Files; // full paths; one for a save dialog
    int FilterIndex = 1;
};

class TServices {
public:
    virtual ~TServices() = default;

    virtual TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // The application's error box for a failure that a handler did not catch.
    virtual void ShowException(const QString& message) = 0;
    // Empty when the user cancelled.
    virtual std::optional<TFileDialogResult> SaveFileDialog(const TFileDialogRequest& request) = 0;
    virtual std::optional<TFileDialogResult> OpenFileDialog(const TFileDialogRequest& request) = 0;
    virtual std::optional<QColor> ChooseColor(const QColor& initial) = 0;
    virtual void PlaySound(TSound sound) = 0;
    // A file or an address handed to the desktop; false when nothing took it.
    virtual bool OpenWithDesktop(const QString& fileOrUrl) = 0;
};

// Appends the default extension when the chosen name has none, as the dialogs do.
QString ApplyDefaultExt(const QString& fileName, const QString& defaultExt);
// The extension (without the dot) of entry `index` (1-based) of a "description|mask|..." filter
// whose mask is a single "*.ext"; empty for any other entry.
QString FilterExtension(const QString& filter, int index);
// A failure's message in the program's language: the platform's fixed texts "Cannot create file
// ..." and "Cannot open file ..." become UI texts 473 and 474, with whatever follows them (the
// file's name and the reason) kept. Any other message, or a text the language lacks, stays.
QString LocalizedFailure(const QString& message, const std::function<QString(int number)>& texts);
// What a dialog with a default extension appends to a name typed without one: the extension of
// the chosen type, as the desktop's save dialogs do (so a JPEG is never named .bmp), or the
// default extension for a type without a single one. Nothing when there is no default extension.
QString ExtensionToAppend(const TFileDialogRequest& request, int chosenFilterIndex);

} // namespace zapic
