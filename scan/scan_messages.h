#pragma once
// The kit's failure texts. The title is the one the program's users know from its Windows
// versions; SANE stands where TWAIN_32.DLL stood.
#include <QString>
#include <functional>

namespace zapic {

inline QString ScanErrorTitle() { return QStringLiteral("TWAIN Error"); }
inline QString ScanLoadError() { return QStringLiteral("Unable to load Source Manager (SANE)"); }
inline QString ScanOpenError() { return QStringLiteral("Unable to open Source Manager (SANE)"); }
// The scanner dialogs' texts come from the language library through this; a text that it does
// not have (no library, as in tests of the kit alone) reads in English.
using TScanTextSource = std::function<QString(int number)>;
inline QString ScanText(const TScanTextSource& source, int number, const char* english) {
    QString text = source ? source(number) : QString();
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

inline QString ScanDeviceError(const QString& reason) { return QStringLiteral("TWAIN_ReportLastError: ") + reason; }

} // namespace zapic
