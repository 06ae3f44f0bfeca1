// Save As GIF: a still reduced as the user chooses in the GIF dialog, an animation (a GIF, or a
// WebP or PNG file's animation) written with all its frames, delays and loop count.
#include <QFile>

#include <memory>

#include "gif/animation_gif.h"
#include "gif/gif_image.h"
#include "mainwindow/gif_save_form.h"
#include "mainwindow/main_form.h"
#include "platform/animation.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "ui/file_dialogs.h"
#include "ui/image_control.h"

namespace zapic {

namespace {

std::string LocalName(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool IsGIFFile(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) && in.read(4) == "GIF8";
}

} // namespace

bool TMainForm::SaveAsGIF(const QString& path) {
    SaveDialog1->Options.DefaultExt = QStringLiteral("gif");
    const TGraphic* graphic = Image1->Picture().Graphic();
    if (!graphic || graphic->Empty()) throw EInvalidGraphic(GetLangText(206).toStdString());

    // What is shown may be a still of a file that holds more: a GIF chosen in the file list
    // shows its first frame, a WebP or APNG its first or default image.
    const TGIFImage* gif = dynamic_cast<const TGIFImage*>(graphic);
    std::unique_ptr<TGIFImage> fileGIF;
    std::unique_ptr<TAnimation> animation;
    const QString file = ShownFile();
    if ((!gif || gif->FrameCount() < 2) && !file.isEmpty()) {
        if (IsGIFFile(file)) {
            fileGIF = std::make_unique<TGIFImage>();
            fileGIF->LoadFromFile(LocalName(file));
            if (fileGIF->FrameCount() > 1) gif = fileGIF.get();
        } else {
            animation = OpenAnimation(LocalName(file));
        }
    }
    const bool animated = (gif && gif->FrameCount() > 1) || animation;

    TBitmap picture;
    if (animation)
        picture = animation->Composed(0);
    else if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic))
        picture = *bitmap;
    else
        picture.Assign(gif ? static_cast<const TGraphic&>(*gif) : *graphic);
    if (picture.Empty()) throw EInvalidGraphic(GetLangText(206).toStdString());

    TGIFSaveForm form([this](int n) { return GetLangText(n); }, this);
    // A GIF keeps its own colours; only a still or another format's animation is reduced.
    form.SetPicture(picture, !(animated && gif), animated);
    const bool accepted = RunGIFSaveForm ? RunGIFSaveForm(form) : form.exec() == QDialog::Accepted;
    if (!accepted) return false;
    const TGIFWriteOptions options = form.Options();

    std::unique_ptr<TGIFImage> image;
    if (animation)
        image = AnimationToGIF(*animation, options);
    else if (animated)
        image = CopyGIFForWriting(*gif, options);
    else
        image = StillToGIF(picture, options);
    image->SaveToFile(LocalName(path));
    return true;
}

} // namespace zapic
