#pragma once
// The kit's failure texts. The title is the one the program's users know from its Windows
// versions; SANE stands where TWAIN_32.DLL stood.
#include <QString>

namespace zapic {

inline QString ScanErrorTitle() { return QStringLiteral("TWAIN Error"); }
inline QString ScanLoadError() { return QStringLiteral("Unable to load Source Manager (SANE)"); }
inline QString ScanOpenError() { return QStringLiteral("Unable to open Source Manager (SANE)"); }
inline QString ScanDeviceError(const QString& reason) { return QStringLiteral("TWAIN_ReportLastError: ") + reason; }

} // namespace zapic
