// Save As GIF: a still reduced as the user chooses in the GIF dialog, an animation (a GIF, or a
// WebP or PNG animation) written with all its frames, delays and loop count: the animation
// playing, or the one the shown file holds when animations do not play.
#include <QFile>

#include <memory>

#include "gif/animation_gif.h"
#include "formats/gif_animation.h"
#include "formats/open_picture.h"
#include "gif/gif_image.h"
#include "mainwindow/gif_save_form.h"
#include "mainwindow/main_form.h"
#include "platform/animation.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "ui/animation_player.h"
#include "ui/file_dialogs.h"
#include "ui/image_control.h"

namespace zapic {

namespace {

std::string LocalName(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

bool TMainForm::SaveAsGIF(const QString& path) {
    SaveDialog1->Options.DefaultExt = QStringLiteral("gif");
    const TGraphic* graphic = Image1->Picture().Graphic();
    if (!graphic || graphic->Empty()) throw EInvalidGraphic(GetLangText(206).toStdString());

    // The animation playing; or, when animations do not play, the one the shown file holds.
    TAnimation* animation = Player1 && Player1->Attached() ? Player1->Animation() : nullptr;
    std::unique_ptr<TAnimation> fileAnimation;
    const QString file = ShownFile();
    if (!animation && !file.isEmpty()) {
        fileAnimation = OpenPicture(LocalName(file)).Animation;
        animation = fileAnimation.get();
    }
    const TGIFImage* gif = animation ? GIFOfAnimation(*animation) : nullptr;

    TBitmap picture;
    if (animation)
        picture = animation->Composed(0);
    else if (const TBitmap* bitmap = graphic->AsBitmap())
        picture = *bitmap;
    else
        picture.Assign(*graphic);
    if (picture.Empty()) throw EInvalidGraphic(GetLangText(206).toStdString());

    TGIFSaveForm form([this](int n) { return GetLangText(n); }, this);
    // A GIF keeps its own colours; only a still or another format's animation is reduced.
    form.SetPicture(picture, !gif, animation != nullptr);
    const bool accepted = RunGIFSaveForm ? RunGIFSaveForm(form) : form.exec() == QDialog::Accepted;
    if (!accepted) return false;
    const TGIFWriteOptions options = form.Options();

    std::unique_ptr<TGIFImage> image;
    if (gif)
        image = CopyGIFForWriting(*gif, options);
    else if (animation)
        image = AnimationToGIF(*animation, options);
    else
        image = StillToGIF(picture, options);
    image->SaveToFile(LocalName(path));
    return true;
}

} // namespace zapic
