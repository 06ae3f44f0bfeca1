#include "ui/help.h"

#include <QDir>
#include <QFileInfo>

#include "ui/services.h"

namespace zapic {

namespace {
void OpenHelpPage(TServices& services, const QString& page) {
    if (QFileInfo(page).isFile() && services.OpenWithDesktop(page)) return;
    services.MessageDlg(QStringLiteral("Cannot open the help file %1.").arg(page), TMsgDlgType::mtError, mbOK);
}
} // namespace

QString HelpIndexFile(const QString& helpFile) {
    const QFileInfo info(helpFile);
    QString name = info.completeBaseName() + QStringLiteral("-index");
    if (!info.suffix().isEmpty()) name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

void ShowHelpContents(TServices& services, const QString& helpFile) { OpenHelpPage(services, helpFile); }

void ShowHelpIndex(TServices& services, const QString& helpFile) { OpenHelpPage(services, HelpIndexFile(helpFile)); }

} // namespace zapic
