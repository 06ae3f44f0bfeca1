/*
 * Runs the open or save dialog through the services with the kept Options, and on confirmation
 * stores the chosen files and writes the choice back into Options for the next run.
 */
#include "ui/file_dialogs.h"

namespace zapic {

TFileDialog::TFileDialog(TServices& services, bool save, QObject* parent)
    : QObject(parent), services_(services), save_(save) {}

bool TFileDialog::Execute() {
    auto result = save_ ? services_.SaveFileDialog(Options) : services_.OpenFileDialog(Options);
    // An empty choice counts as a cancel, and Files keeps the previous run's files.
    if (!result || result->Files.isEmpty()) return false;
    Files.clear();
    const QString ext = ExtensionToAppend(Options, result->FilterIndex);
    for (const QString& file : result->Files) Files << (save_ ? ApplyDefaultExt(file, ext) : file);
    Options.FileName = Files.first();
    Options.FilterIndex = result->FilterIndex;
    return true;
}

} // namespace zapic
