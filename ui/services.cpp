/*
 * Helpers for file dialog requests and failure messages; filter entries are read from the
 * "description|mask|..." string, and ExtensionToAppend combines FilterExtension with the request's
 * DefaultExt.
 */
#include "ui/services.h"

#include <QFileInfo>

namespace zapic {

QString ApplyDefaultExt(const QString& fileName, const QString& defaultExt) {
    if (fileName.isEmpty() || defaultExt.isEmpty()) return fileName;
    // A name with any suffix is returned unchanged: "photo.tmp" with "jpg" stays "photo.tmp".
    if (!QFileInfo(fileName).suffix().isEmpty()) return fileName;
    return fileName + QLatin1Char('.') + defaultExt;
}

QString FilterExtension(const QString& filter, int index) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Entry n's mask sits at part 2n-1: for "JPEG|*.jpg|PNG|*.png", index 2 reads part 3, "*.png".
    const qsizetype maskAt = 2 * qsizetype(index) - 1;
    if (index < 1 || maskAt >= parts.size()) return {};
    const QString mask = parts[maskAt].trimmed();
    if (!mask.startsWith(QLatin1String("*.")) || mask.size() < 3) return {};
    const QString ext = mask.mid(2);
    const bool single = !ext.contains(QLatin1Char(';')) && !ext.contains(QLatin1Char('*')) &&
                        !ext.contains(QLatin1Char('?')) && !ext.contains(QLatin1Char(' ')) &&
                        !ext.contains(QLatin1Char('.'));
    // A mask such as "*.jpg;*.jpeg" or "*.*" gives empty.
    return single ? ext : QString();
}

QString ExtensionToAppend(const TFileDialogRequest& request, int chosenFilterIndex) {
    if (request.DefaultExt.isEmpty()) return {};
    const QString typeExt = FilterExtension(request.Filter, chosenFilterIndex);
    // An index of 0 or past the end also gives empty, so DefaultExt is used.
    return typeExt.isEmpty() ? request.DefaultExt : typeExt;
}

QString LocalizedFailure(const QString& message, const std::function<QString(int)>& texts) {
    struct Fixed {
        const char* prefix;
        int number;
    };
    static constexpr Fixed kFixed[] = {{"Cannot create file ", 473}, {"Cannot open file ", 474}};
    if (!texts) return message;
    for (const Fixed& fixed : kFixed) {
        const QLatin1String prefix(fixed.prefix);
        if (!message.startsWith(prefix)) continue;
        const QString text = texts(fixed.number);
        // A translated text without %1 would drop the file's name and reason, so the message is
        // kept as it is.
        if (!text.contains(QLatin1String("%1"))) return message;
        return QString(text).replace(QLatin1String("%1"), message.mid(prefix.size()));
    }
    return message;
}

} // namespace zapic
