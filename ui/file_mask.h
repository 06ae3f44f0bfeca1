#pragma once
// File masks as the file list uses them: "*.bmp;*.gif", compared without regard to case.
#include <QRegularExpression>
#include <QString>
#include <vector>

namespace zapic {

class TFileMask {
public:
    explicit TFileMask(const QString& mask = QStringLiteral("*.*"));
    bool Matches(const QString& fileName) const;
    const QString& Text() const { return text_; }

private:
    QString text_;
    bool matchAll_ = false;
    QRegularExpression pattern_;
};

} // namespace zapic
