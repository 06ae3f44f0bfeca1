// Saving the shown picture as a Windows bitmap, JPEG, PNG or WebP file (GIF in
// main_form_save_gif.cpp), and the question that protects an acquired picture that was never
// saved.
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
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

void TMainForm::SaveCurrent() {
    if (!SaveDialog1->Execute()) return;
    const QString path = SaveDialog1->FileName();
    const QFileInfo existing(path);
    if ((existing.exists() || existing.isSymLink()) &&
        Services().MessageDlg(Text(27), TMsgDlgType::mtConfirmation, mbOK | mbCancel) != mrOk)
        return;
    // The chosen filter entry decides the format, whatever extension was typed.
    switch (SaveDialog1->Options.FilterIndex) {
    case 2: SaveAsJPEG(path); break;
    case 3: SaveAsPNG(path); break;
    case 4: SaveAsWebP(path); break;
    case 5:
        if (!SaveAsGIF(path)) return;
        break;
    default: SaveAsBitmap(path); break;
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
    if (const TLiveSettings* settings = forms_.Settings) webp.SetCompressionQuality(settings->JPEGQuality());
    webp.SaveToFile(localName(path));
}

} // namespace zapic
