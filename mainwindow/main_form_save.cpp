// Saving the shown picture as a Windows bitmap, JPEG, PNG or WebP file (GIF in
// main_form_save_gif.cpp), and the question that protects an acquired picture that was never
// saved.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>

#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
#include "platform/picture.h"
#include "platform/png_image.h"
#include "platform/raster_image.h"
#include "platform/webp_image.h"
#include "ui/file_dialogs.h"
#include "ui/image_control.h"
#include "ui/live_settings.h"
#include "ui/services.h"

namespace zapic {

namespace {

std::string localName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The types of the Save As list, in its order (its filter entries 1 to 5), with the extensions
// that name each; the first is the one a name gets.
struct TSaveType {
    const char* Name;
    const char* ClassName; // of the graphic that reads the format
    std::array<const char*, 4> Extensions;
};
constexpr TSaveType kSaveTypes[] = {
    {"BMP", "TBitmap", {"bmp", "dib"}},
    {"JPEG", "TJPEGImage", {"jpg", "jpeg", "jpe", "jfif"}},
    {"PNG", "TPNGImage", {"png"}},
    {"WebP", "TWebPImage", {"webp"}},
    {"GIF", "TGIFImage", {"gif"}},
};
constexpr int kPNGType = 3;

const TSaveType& SaveType(int type) { return kSaveTypes[std::clamp(type, 1, int(std::size(kSaveTypes))) - 1]; }

// The entry of the type an extension names (without regard to case); 0 for none.
int SaveTypeOfExtension(const QString& extension) {
    for (size_t i = 0; i < std::size(kSaveTypes); ++i)
        for (const char* known : kSaveTypes[i].Extensions)
            if (known && extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return int(i) + 1;
    return 0;
}

// The entry of the type the file's content is in; 0 for a format Save As does not write (or a
// file that cannot be read any more).
int SaveTypeOfContent(const QString& file) {
    try {
        const std::unique_ptr<TGraphic> graphic = TPicture::CreateGraphicForFile(localName(file));
        for (size_t i = 0; i < std::size(kSaveTypes); ++i)
            if (std::strcmp(graphic->ClassName(), kSaveTypes[i].ClassName) == 0) return int(i) + 1;
    } catch (const std::exception&) {
    }
    return 0;
}

// The shown picture as a bitmap: its own bitmap, or a new one made from its graphic by
// assignment (JPEG and GIF convert themselves; icons are drawn on a 24-bit bitmap). The shown
// picture itself is left as it is. Formats without alpha get the picture as shown: put over
// the pane's background colour.
const TBitmap& PictureToWrite(TImage& image, std::unique_ptr<TBitmap>& made, const QString& noPicture,
                              bool keepAlpha = false) {
    const TGraphic* graphic = image.Picture().Graphic();
    // Writing a 0 x 0 file and calling it saved would lose the user's picture silently.
    if (!graphic || graphic->Empty()) throw EInvalidGraphic(noPicture.toStdString());
    const TBitmap* bitmap = graphic->AsBitmap();
    if (!bitmap) {
        made = std::make_unique<TBitmap>();
        made->Assign(*graphic);
        if (made->Empty()) throw EInvalidGraphic(noPicture.toStdString());
        bitmap = made.get();
    }
    if (bitmap->HasAlpha() && !keepAlpha) {
        made = std::make_unique<TBitmap>(CompositeOverColor(*bitmap, image.BackgroundColor()));
        bitmap = made.get();
    }
    return *bitmap;
}

} // namespace

void TMainForm::checkSaveState() {
    if (!ImageUnsaved) return;
    if (Services().MessageDlg(Text(2), TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes) SaveCurrent();
}

void TMainForm::PrepareSaveDialog() {
    TFileDialogRequest& options = SaveDialog1->Options;
    options.TypeOfExtension = [](const QString& extension) { return SaveTypeOfExtension(extension); };
    // A picture from a file starts in its folder, with its name, in its own format (a format
    // Save As does not write offers PNG, which keeps everything a picture here can hold). One
    // of no file (scanned, pasted) starts from the last choice.
    const QString file = ShownFile();
    if (file.isEmpty()) return;
    const QFileInfo info(file);
    const int own = SaveTypeOfContent(file);
    const int type = own ? own : kPNGType;
    QString name = info.fileName();
    if (SaveTypeOfExtension(info.suffix()) != type)
        name = info.completeBaseName() + QLatin1Char('.') + QLatin1String(SaveType(type).Extensions[0]);
    options.FileName = info.absoluteDir().filePath(name);
    options.FilterIndex = type;
}

void TMainForm::SaveCurrent() {
    PrepareSaveDialog();
    if (!SaveDialog1->Execute()) return;
    QString path = SaveDialog1->FileName();
    // A typed extension of a type written here chooses the format, whatever type the list
    // shows; the list's type is the one for any other name, after asking.
    int type = SaveTypeOfExtension(QFileInfo(path).suffix());
    if (!type) {
        type = std::clamp(SaveDialog1->Options.FilterIndex, 1, int(std::size(kSaveTypes)));
        const QString extension = QLatin1String(SaveType(type).Extensions[0]);
        const TModalResult answer =
            Services().MessageDlg(GetLangText(464).arg(QFileInfo(path).fileName(), QLatin1String(SaveType(type).Name), extension),
                                  TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer == mrYes)
            path += QLatin1Char('.') + extension;
        else if (answer != mrNo)
            return;
    }
    // The next dialog starts from what was written.
    SaveDialog1->Options.FileName = path;
    SaveDialog1->Options.FilterIndex = type;
    const QFileInfo existing(path);
    if ((existing.exists() || existing.isSymLink()) &&
        Services().MessageDlg(Text(27), TMsgDlgType::mtConfirmation, mbOK | mbCancel) != mrOk)
        return;
    try {
        switch (type) {
        case 2: SaveAsJPEG(path); break;
        case 3: SaveAsPNG(path); break;
        case 4: SaveAsWebP(path); break;
        case 5:
            if (!SaveAsGIF(path)) return;
            break;
        default: SaveAsBitmap(path); break;
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& error) {
        // The box names the file and says why; the failure then ends what asked for the save
        // (closing the program, loading another picture) without a second box.
        const QString reason = LocalizedFailure(QString::fromUtf8(error.what()), [this](int n) { return GetLangText(n); });
        Services().MessageDlg(GetLangText(463).arg(QDir::toNativeSeparators(path), reason), TMsgDlgType::mtError, mbOK);
        throw EAbort("save failed");
    }
    ImageUnsaved = false;
}

void TMainForm::SaveAsBitmap(const QString& path) {
    SaveDialog1->Options.DefaultExt = QStringLiteral("bmp");
    std::unique_ptr<TBitmap> made;
    PictureToWrite(*Image1, made, GetLangText(206)).SaveToFile(localName(path));
}

void TMainForm::SaveAsJPEG(const QString& path) {
    SaveDialog1->Options.DefaultExt = QStringLiteral("jpg");
    std::unique_ptr<TBitmap> made;
    const TBitmap& bitmap = PictureToWrite(*Image1, made, GetLangText(206));
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    // The configuration dialog's controls are the live settings: read them now.
    if (const TLiveSettings* settings = forms_.Settings) {
        jpeg.SetCompressionQuality(settings->JPEGQuality());
        jpeg.SetProgressiveEncoding(settings->JPEGProgressive());
        jpeg.SetGrayscale(settings->JPEGGrayscale());
    }
    // Compressed whole before the file is touched, then written beside it and renamed over it,
    // so a failure leaves any old file as it was.
    jpeg.Compress();
    jpeg.SaveToFile(localName(path));
}

void TMainForm::SaveAsPNG(const QString& path) {
    SaveDialog1->Options.DefaultExt = QStringLiteral("png");
    std::unique_ptr<TBitmap> made;
    TPNGImage png;
    png.Assign(PictureToWrite(*Image1, made, GetLangText(206), true));
    png.SaveToFile(localName(path));
}

void TMainForm::SaveAsWebP(const QString& path) {
    SaveDialog1->Options.DefaultExt = QStringLiteral("webp");
    std::unique_ptr<TBitmap> made;
    TWebPImage webp;
    webp.Assign(PictureToWrite(*Image1, made, GetLangText(206), true));
    if (const TLiveSettings* settings = forms_.Settings) {
        webp.SetCompressionQuality(settings->WebPQuality());
        webp.SetLossless(settings->WebPLossless());
    }
    webp.SaveToFile(localName(path));
}

} // namespace zapic
