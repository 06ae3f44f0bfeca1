#pragma once
// The program's five windows, created in their fixed order and destroyed together at the end.
#include <QStringList>
#include <memory>

#include "mainwindow/main_form.h"
#include "ui/forms.h"
#include "formats/register_picture_formats.h"

namespace zapic {

class TProgramWindows {
public:
    TProgramWindows(TServices& services, TStartup startup = {});
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    TForms& Forms() { return forms_; }
    TMainForm& MainForm() { return *forms_.MainForm; }
    // The session announces its end: the settings are written, if they were ever read.
    void SessionEnding();
    // The session or the system ends the program: the main window closes as on a normal exit,
    // without questions.
    void EndSession();
    // Object names of the windows in the order they were created.
    const QStringList& CreationOrder() const { return creationOrder_; }

private:
    TForms forms_;
    QStringList creationOrder_;
};

// Registers every picture format (RegisterPictureFormats) and tells the GIF codec whether the
// screen shows a palette. Static libraries drop unused self-registering objects, so start-up
// calls this before any window exists.
void RegisterPictureFormatsForScreen();

} // namespace zapic
