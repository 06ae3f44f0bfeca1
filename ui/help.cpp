#include "ui/help.h"

#include <QDir>
#include <QFileInfo>

#include "ui/services.h"

namespace zapic {

namespace {
void OpenHelpPage(TServices& services, const QString& page, const QString& failure) {
    if (QFileInfo(page).isFile() && services.OpenWithDesktop(page)) return;
    services.MessageDlg(QString(failure).replace(QStringLiteral("%1"), page), TMsgDlgType::mtError, mbOK);
}
} // namespace

QString HelpIndexFile(const QString& helpFile) {
    const QFileInfo info(helpFile);
    QString name = info.completeBaseName() + QStringLiteral("-index");
    if (!info.suffix().isEmpty()) name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

void ShowHelpContents(TServices& services, const QString& helpFile, const QString& failure) {
    OpenHelpPage(services, helpFile, failure);
}

void ShowHelpIndex(TServices& services, const QString& helpFile, const QString& failure) {
    OpenHelpPage(services, HelpIndexFile(helpFile), failure);
}

} // namespace zapic
