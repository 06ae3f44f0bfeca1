#include "app/file_dialogs.h"

namespace zapic {

TFileDialog::TFileDialog(TServices& services, bool save, QObject* parent)
    : QObject(parent), services_(services), save_(save) {}

bool TFileDialog::Execute() {
    auto result = save_ ? services_.SaveFileDialog(Options) : services_.OpenFileDialog(Options);
    if (!result || result->Files.isEmpty()) return false;
    Files.clear();
    // A name typed without an extension takes that of the chosen type, as the desktop's save
    // dialogs do (a JPEG is never named .bmp); the default extension serves any other type.
    const QString typeExt = FilterExtension(Options.Filter, result->FilterIndex);
    const QString ext = typeExt.isEmpty() ? Options.DefaultExt : typeExt;
    for (const QString& file : result->Files) Files << (save_ ? ApplyDefaultExt(file, ext) : file);
    Options.FileName = Files.first();
    Options.FilterIndex = result->FilterIndex;
    return true;
}

} // namespace zapic
