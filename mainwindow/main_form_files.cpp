// Commands on the shown picture's file and the clipboard: trash, copy and paste, the path,
// the containing folder.
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "formats/open_picture.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/picture_clipboard.h"
#include "ui/services.h"
#include "ui/trash.h"

namespace zapic {

// Gives the path of the shown file, or an empty string when there is none or the picture has
// unsaved changes; a picture that has only been turned still counts as its file.
QString TMainForm::ShownFile() const {
    if (CurrentFile.isEmpty() || (ImageUnsaved && !turnedOnly_)) return {};
    return CurrentFile;
}

void TMainForm::UpdateBrowseCommands() {
    if (!SaveRotation1) return;
    const bool jpeg = CurrentFile.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
                      CurrentFile.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
    // Saving a rotation is offered only for a JPEG that has been turned and nothing else. The
    // extension test ignores case, so "A.JPG" qualifies.
    SaveRotation1->setEnabled(turnedOnly_ && jpeg);
}

void TMainForm::MoveToTrash() {
    const QString file = ShownFile();
    // A pasted or edited picture gives an empty name, so nothing is trashed.
    if (!file.isEmpty()) MoveFileToTrash(file);
}

// Asks for confirmation first; any answer but Yes leaves the file where it is. A failed move
// reports the reason and changes nothing in the list.
void TMainForm::MoveFileToTrash(const QString& file) {
    if (Services().MessageDlg(GetLangText(311).arg(QFileInfo(file).fileName()), TMsgDlgType::mtConfirmation,
                              mbYes | mbNo) != mrYes)
        return;
    const TTrashResult result = zapic::MoveToTrash(file);
    if (!result.Moved) {
        Services().MessageDlg(GetLangText(312).arg(result.Reason), TMsgDlgType::mtError, mbOK);
        return;
    }
    const QFileInfo gone(file);
    TFileListBox& list = *RzFileListBox1;
    // The listing is finished before the lookup, so the trashed name can be found in the list.
    list.FinishListing();
    int index = -1;
    // The index stays -1 when the file lies outside the listed folder.
    if (QDir(gone.absolutePath()) == QDir(list.Directory())) index = int(list.Items().indexOf(gone.fileName()));
    const QString shown = ShownFile();
    if (shown.isEmpty() || QFileInfo(shown).absoluteFilePath() != gone.absoluteFilePath()) {
        // Another file of the list: it goes, the shown one stays selected.
        const int selected = list.ItemIndex();
        // The selected name is kept rather than its index, because the removal shifts the rows
        // after it.
        const QString keep = selected >= 0 ? list.Items().at(selected) : QString();
        list.RemoveItem(index);
        if (!keep.isEmpty()) list.SelectQuietly(keep);
        ShowFileCount();
        return;
    }
    // The file that took its place in the list is shown next, or the one before at the end.
    ImageUnsaved = false;
    ForgetTurns();
    list.RemoveItem(index);
    // With no row left, or a file from another folder, the pane is emptied and the zoom refreshed
    // to the zero size.
    if (list.Count() == 0 || index < 0) {
        CurrentFile.clear();
        Image1->Picture().SetGraphic(nullptr);
        NaturalWidth = NaturalHeight = 0;
        setWindowTitle(QStringLiteral("Zapic"));
        RefreshZoom();
        return;
    }
    // For example, trashing row 4 of 5 leaves 4 rows, and min(4, 3) selects row 3. Trashing row 2
    // of 5 selects the new row 2, the file after it.
    list.SetItemIndex(std::min(index, list.Count() - 1));
}

void TMainForm::CopyPicture() {
    // A picture with an alpha channel goes as it is; the pane shows it over its own colour.
    const TGraphic* shown = Image1->Picture().Graphic();
    const TBitmap* own = shown ? shown->AsBitmap() : nullptr;
    // The picture's own bitmap is copied only when it has alpha; otherwise the pane's display
    // bitmap is copied.
    const TBitmap* bitmap = own && own->HasAlpha() ? own : Image1->DisplayBitmap();
    if (!bitmap || NaturalWidth <= 0) return;
    if (!CopyPictureToClipboard(*bitmap, ShownFile()))
        Services().MessageDlg(GetLangText(316), TMsgDlgType::mtError, mbOK);
}

void TMainForm::PastePicture() {
    std::unique_ptr<TBitmap> bitmap = PictureFromClipboard();
    if (!bitmap) {
        Services().MessageDlg(GetLangText(315), TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // The unsaved picture is offered for saving before the paste replaces it.
    checkSaveState();
    ShowNewPicture(std::move(bitmap), GetLangText(317));
}

void TMainForm::ShowNewPicture(std::unique_ptr<TBitmap> bitmap, const QString& title) {
    ForgetTurns();
    ShowOpened(OpenedBitmap(std::move(bitmap)));
    // The file name is cleared after ShowOpened, and the picture is marked unsaved, so ShownFile
    // returns empty for the pasted picture.
    CurrentFile.clear();
    ImageUnsaved = true;
    if (!title.isEmpty()) setWindowTitle(QStringLiteral("Zapic - ") + title);
    MeasureOpenedPicture();
    Image1->show();
}

void TMainForm::CopyPath() {
    const QString file = ShownFile();
    if (file.isEmpty()) return;
    if (!CopyTextToClipboard(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())))
        Services().MessageDlg(GetLangText(316), TMsgDlgType::mtError, mbOK);
}

void TMainForm::OpenContainingFolder() {
    const QString file = ShownFile();
    // With no shown file, the list's folder is opened instead.
    OpenFolder(file.isEmpty() ? RzFileListBox1->Directory() : QFileInfo(file).absolutePath());
}

void TMainForm::OpenFolder(const QString& folder) {
    // An empty folder name is ignored. A failed desktop open shows the folder with native
    // separators.
    if (folder.isEmpty()) return;
    if (!Services().OpenWithDesktop(QUrl::fromLocalFile(folder).toString()))
        Services().MessageDlg(GetLangText(522).arg(QDir::toNativeSeparators(folder)), TMsgDlgType::mtInformation, mbOK);
}

} // namespace zapic
