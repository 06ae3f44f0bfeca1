// The wallpaper command: the shown picture, no larger than the screen needs, is written as
// "Zapic Wallpaper.jpg" (a photo) or ".png" (anything else) in the program's data folder, and
// the running desktop is told to show it.
#include <QFile>
#include <QLoggingCategory>

#include "mainwindow/main_form.h"
#include "mainwindow/wallpaper.h"
#include "mainwindow/wallpaper_picture.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "ui/image_control.h"
#include "ui/services.h"

namespace zapic {

namespace {
Q_LOGGING_CATEGORY(lcWallpaper, "zapic.wallpaper")

bool StartsAsJPEG(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) && in.read(3) == QByteArray("\xFF\xD8\xFF", 3);
}
} // namespace

void TMainForm::SetasWallpaper1Click(QObject*) {
    try {
        const TGraphic* graphic = Image1->Picture().Graphic();
        if (!graphic || graphic->Empty()) throw EInvalidGraphic("there is no picture");
        TBitmap converted;
        const TBitmap* picture = graphic->AsBitmap();
        if (!picture) {
            converted.Assign(*graphic);
            picture = &converted;
        }
        // A photo stays a JPEG; a drawing, a picture with transparency or a pasted one is kept
        // exact as a PNG.
        const bool photo = !picture->HasAlpha() && StartsAsJPEG(ShownFile());
        const TDesktopEnvironment environment = TDesktopEnvironment::FromProcess();
        const std::string path = WriteWallpaperPicture(*picture, photo ? TWallpaperFormat::JPEG : TWallpaperFormat::PNG,
                                                       LargestScreenSize(), WallpaperFolder(environment));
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
