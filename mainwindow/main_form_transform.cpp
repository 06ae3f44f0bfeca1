// Turning and mirroring the shown picture, and writing those turns back into a JPEG file
// without loss.
#include <QFile>
#include <QTimer>

#include "mainwindow/file_facts_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/bitmap_turn.h"
#include "platform/jpeg_image.h"
#include "platform/jpeg_metadata.h"
#include "platform/jpeg_transform.h"
#include "platform/stream.h"
#include "ui/image_control.h"
#include "ui/services.h"

namespace zapic {

namespace {
std::string localName(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool IsJPEGName(const QString& path) {
    return path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}
} // namespace

void TMainForm::ForgetTurns() {
    transformTurns_ = 0;
    transformMirrored_ = false;
    turnedOnly_ = false;
    UpdateBrowseCommands();
    // A new picture is coming: the facts follow once it is measured.
    if (fileFacts_ && fileFacts_->isVisible())
        QTimer::singleShot(0, this, [this] { Guarded([&] { FollowFileFacts(); }); });
}

void TMainForm::TurnPicture(int quarterTurns, bool mirrorHorizontal, bool mirrorVertical) {
    const TGraphic* graphic = Image1->Picture().Graphic();
    if (!graphic || graphic->Empty() || NaturalWidth <= 0) return;
    TBitmap converted;
    const TBitmap* source = graphic->AsBitmap();
    if (!source) {
        converted.Assign(*graphic);
        source = &converted;
    }
    // A vertical mirror is a horizontal one turned half round.
    const bool mirrored = mirrorHorizontal || mirrorVertical;
    const int turns = mirrorVertical ? 2 : quarterTurns;
    auto turned = std::make_unique<TBitmap>(TurnBitmap(*source, turns, mirrored));

    // The file's picture so far is R^t H^m; a mirror after it reverses the direction of the turns.
    const bool fromFile = !ImageUnsaved || turnedOnly_;
    if (mirrored) {
        transformTurns_ = turns - transformTurns_;
        transformMirrored_ = !transformMirrored_;
    } else {
        transformTurns_ += turns;
    }
    transformTurns_ = ((transformTurns_ % 4) + 4) % 4;
    turnedOnly_ = fromFile && !CurrentFile.isEmpty();

    Image1->Picture().SetGraphic(std::move(turned));
    ImageUnsaved = true;
    NaturalWidth = Image1->Picture().Width();
    NaturalHeight = Image1->Picture().Height();
    RefreshZoom();
    UpdateBrowseCommands();
    FollowFileFacts();
}

void TMainForm::SaveRotation() {
    if (!turnedOnly_ || !IsJPEGName(CurrentFile)) return;
    try {
        const std::vector<uint8_t> original = ReadWholeFile(localName(CurrentFile));
        // The turns were made on the picture as shown, upright by its EXIF orientation; the file
        // takes both, and its orientation is set to 1.
        const int orientation = ReadJPEGMetadata(original.data(), original.size()).orientation;
        const TJPEGTransform transform = ComposeTransforms(TransformOfOrientation(orientation),
                                                           JPEGTransformOf(transformTurns_, transformMirrored_));
        std::optional<std::vector<uint8_t>> turned = TransformJPEG(original, transform, false);
        if (!turned) {
            if (Services().MessageDlg(GetLangText(313), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
            turned = TransformJPEG(original, transform, true);
        }
        TFileStream out(localName(CurrentFile), fmCreate);
        out.WriteBuffer(turned->data(), int64_t(turned->size()));
        out.Commit();
        // Trimmed edges show as they now are in the file.
        TMemoryStream written(std::move(*turned));
        TJPEGImage jpeg;
        jpeg.LoadFromStream(written);
        Image1->Picture().Bitmap().Assign(jpeg);
        NaturalWidth = Image1->Picture().Width();
        NaturalHeight = Image1->Picture().Height();
        ImageUnsaved = false;
        ForgetTurns();
        RefreshZoom();
    } catch (const std::exception& error) {
        Services().MessageDlg(GetLangText(314).arg(QString::fromUtf8(error.what())), TMsgDlgType::mtError, mbOK);
    }
}

} // namespace zapic
