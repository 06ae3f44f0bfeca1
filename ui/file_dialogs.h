#pragma once
// File dialogs that keep their state between runs (the last file, filter entry and default
// extension), shown through the services.
#include <QObject>

#include "ui/services.h"

namespace zapic {

class TFileDialog : public QObject {
    Q_OBJECT
public:
    TFileDialog(TServices& services, bool save, QObject* parent = nullptr);

    TFileDialogRequest Options;
    // Every file chosen at the last confirmed run; FileName() is the first.
    QStringList Files;
    QString FileName() const { return Files.value(0); }

    // Runs the dialog; false when it was cancelled. On confirmation Files, Options.FileName
    // and Options.FilterIndex hold the choice.
    bool Execute();

private:
    TServices& services_;
    bool save_;
};

} // namespace zapic
