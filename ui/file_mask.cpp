#include "ui/file_mask.h"

#include <QStringList>

namespace zapic {

TFileMask::TFileMask(const QString& mask) : text_(mask) {
    QStringList alternatives;
    for (QString part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.isEmpty()) continue;
        // "*.*" lists every file, also those without an extension, as the platform does.
        if (part == QLatin1String("*.*") || part == QLatin1String("*")) {
            matchAll_ = true;
            break;
        }
        alternatives << QRegularExpression::wildcardToRegularExpression(part, QRegularExpression::UnanchoredWildcardConversion);
    }
    pattern_ = QRegularExpression(QStringLiteral("\\A(?:") + alternatives.join(QLatin1Char('|')) + QStringLiteral(")\\z"),
                                  QRegularExpression::CaseInsensitiveOption);
    pattern_.optimize();
}

bool TFileMask::Matches(const QString& fileName) const {
    if (matchAll_) return true;
    return pattern_.match(fileName).hasMatch();
}

} // namespace zapic
