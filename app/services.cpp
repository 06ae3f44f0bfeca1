/*
 * Appends a default extension to a suffixless name, so "scan" with "png" gives "scan.png"; other
 * names come back unchanged.
 */
#include "app/services.h"

#include <QFileInfo>

namespace zapic {

QString ApplyDefaultExt(const QString& fileName, const QString& defaultExt) {
    if (fileName.isEmpty() || defaultExt.isEmpty()) return fileName;
    if (!QFileInfo(fileName).suffix().isEmpty()) return fileName;
    return fileName + QLatin1Char('.') + defaultExt;
}

} // namespace zapic
