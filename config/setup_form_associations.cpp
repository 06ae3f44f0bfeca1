// The association buttons of the configuration dialog.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>

#include "config/file_associations.h"
#include "config/setup_form.h"
#include "ui/program_icons.h"
#include "ui/services.h"

namespace zapic {

namespace {
// Renders the program's shell icon as PNG at 48 and 256 pixels. A size whose PNG encoding fails is
// left out, so the list may come back shorter, or empty.
std::vector<TIconImage> DocumentIcons() {
    std::vector<TIconImage> images;
    const QIcon icon = ProgramIcon("SHELLICON");
    for (int size : {48, 256}) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!icon.pixmap(size, size).save(&buffer, "PNG")) continue;
        images.push_back({size, std::vector<uint8_t>(png.begin(), png.end())});
    }
    return images;
}
} // namespace

// Builds one association request from the running executable's path in the file system's encoding,
// the document icons, the XDG paths taken from the environment and the desktop entry installed
// beside the program or in the data folders. It then registers the extensions of whichever button
// sent the click.
void TSetupForm::asocGIFClick(QObject* sender) {
    TAssociationRequest request;
    request.Executable = std::filesystem::path(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    request.Icons = DocumentIcons();
    request.Paths = TXdgPaths::FromEnvironment();
    request.InstalledEntry = InstalledDesktopEntry(
        std::filesystem::path(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()),
        request.Paths.DataDirs);

    // A null sender, or any name other than the two buttons', leaves kind empty and registers
    // nothing.
    const QString name = sender ? sender->objectName() : QString();
    QString kind;
    try {
        if (name == QLatin1String("asocBMP")) {
            kind = QStringLiteral("BMP");
            OpenAssociate(request, "bmp", "Windows Bitmap");
        } else if (name == QLatin1String("asocJPG")) {
            kind = QStringLiteral("JPEG");
            OpenAssociate(request, "jpg", "JPEG Image");
            // JPEG registers both ".jpg" and ".jpeg"; when the first throws, the second is not
            // tried.
            OpenAssociate(request, "jpeg", "JPEG Image");
        }
    } catch (const EAssociationError& error) {
        // Saying it is done when nothing was written would leave the user wondering why files
        // still open elsewhere.
        forms_.Services->MessageDlg(GetLangText(205).arg(kind, QString::fromUtf8(error.what())),
                                    TMsgDlgType::mtError, mbOK);
        return;
    }
    // Reached only when neither call threw EAssociationError.
    forms_.Services->MessageDlg(kind + AssocDoneSuffix, TMsgDlgType::mtCustom, mbOK);
}

} // namespace zapic
