// The wallpaper command: the shown picture is written as "Zapic Wallpaper.bmp" in the
// program's data folder, and the running desktop is told to show it.
#include <QFile>
#include <QLoggingCategory>

#include "mainwindow/main_form.h"
#include "mainwindow/wallpaper.h"
#include "ui/services.h"

namespace zapic {

namespace {
Q_LOGGING_CATEGORY(lcWallpaper, "zapic.wallpaper")
} // namespace

void TMainForm::SetasWallpaper1Click(QObject*) {
    try {
        const TDesktopEnvironment environment = TDesktopEnvironment::FromProcess();
        const std::string path = WallpaperFolder(environment) + "Zapic Wallpaper.bmp";
        SaveAsBitmap(QFile::decodeName(path.c_str()));
        TSystemProcessRunner runner;
        ApplyWallpaper(path, environment, runner);
    } catch (const std::exception& error) {
        // Only a desktop that really took the picture earns the success message.
        qCWarning(lcWallpaper) << "wallpaper not set:" << error.what();
        Services().MessageDlg(Text(14), TMsgDlgType::mtError, mbOK);
        return;
    }
    Services().MessageDlg(Text(13), TMsgDlgType::mtInformation, mbOK);
}

} // namespace zapic
