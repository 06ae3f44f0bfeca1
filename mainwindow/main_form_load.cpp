// Bringing pictures into Image1 and zooming them: the file list, the command line, drops.
#include <QAction>
#include <QActionGroup>
#include <QFile>

#include "mainwindow/gif_loading.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/stream.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/services.h"
#include "ui/status_bar.h"
#include "ui/zoom.h"

namespace zapic {

namespace {
std::string localName(const QString& path) { return QFile::encodeName(path).toStdString(); }
} // namespace

void TMainForm::ShowBadFile(int textNumber) {
    SetWindowIconByName("XBADICON");
    Services().PlaySound(TSound::CriticalStop);
    Services().MessageDlg(Text(textNumber), TMsgDlgType::mtWarning, mbOK);
}

void TMainForm::LoadFile() {
    checkSaveState();
    SetWindowIconByName("MAINICON");
    CommandLinePending = false;
    CurrentFile = RzFileListBox1->FileName();
    const QString ext = CurrentFile.contains(QLatin1Char('.'))
                            ? CurrentFile.mid(CurrentFile.lastIndexOf(QLatin1Char('.'))).toLower()
                            : QString();
    Image1->hide();
    Image1->Picture().SetGraphic(nullptr);
    ForgetTurns();
    try {
        if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) {
            LoadJPEGFile();
        } else if (ext == QLatin1String(".gif")) {
            LoadGIFFile();
        } else if (ext == QLatin1String(".bmp")) {
            Image1->Picture().Bitmap().LoadFromFile(localName(CurrentFile));
        }
    } catch (const std::exception&) {
        Image1->Picture().SetGraphic(nullptr);
        ShowBadFile(11);
    }
    ImageUnsaved = false;
    setWindowTitle(QStringLiteral("Zapic - ") + CurrentFile);
    Image1->SetAlign(TAlign::alNone);
    Image1->SetAutoSize(true);
    Image1->SetStretch(true);
    NaturalWidth = Image1->Width();
    NaturalHeight = Image1->Height();
    Image1->SetAutoSize(false);
    const QPoint place = PlaceBeforeNewPicture();
    RefreshZoom();
    PlaceNewPicture(place);
    Image1->show();
}

void TMainForm::LoadJPEGFile() {
    TFileStream stream(localName(CurrentFile), fmOpenRead);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    Image1->Picture().Bitmap().Assign(jpeg);
    Image1->update();
}

void TMainForm::LoadGIFFile() {
    DecodeGIFFileInto(localName(CurrentFile), Image1->Picture().Bitmap());
    Image1->update();
}

void TMainForm::MeasureOpenedPicture() {
    ForgetTurns();
    Image1->SetAlign(TAlign::alNone);
    Image1->SetAutoSize(true);
    Image1->SetStretch(true);
    NaturalWidth = Image1->Width();
    NaturalHeight = Image1->Height();
    RefreshZoom();
}

void TMainForm::OpenCommandLine() {
    CommandLinePending = false;
    try {
        CurrentFile = firstArgument_;
        SetWindowIconByName("MAINICON");
        Image1->Picture().LoadFromFile(localName(CurrentFile));
        setWindowTitle(QStringLiteral("Zapic - ") + CurrentFile);
        ListFolderOf(CurrentFile);
    } catch (const std::exception&) {
        ShowBadFile(11);
    }
    MeasureOpenedPicture();
}

void TMainForm::FileDrag1Drop(QObject*) {
    SetWindowIconByName("MAINICON");
    if (FileDrag1->FileCount() == 0) return;
    const QString path = FileDrag1->Files().first();
    try {
        Image1->Picture().LoadFromFile(localName(path));
        setWindowTitle(QStringLiteral("Zapic - ") + path + Text(8));
        ImageUnsaved = false;
        ListFolderOf(path);
    } catch (const std::exception&) {
        ShowBadFile(0);
    }
    MeasureOpenedPicture();
}

void TMainForm::RefreshZoom() {
    int32_t percent = 100;
    if (Zoom25->isChecked()) percent = 25;
    if (Zoom50->isChecked()) percent = 50;
    if (Zoom100->isChecked()) percent = 100;
    if (Zoom200->isChecked()) percent = 200;
    if (Zoom300->isChecked()) percent = 300;
    if (ZoomFit->isChecked())
        percent = FitPercent(NaturalWidth, NaturalHeight, ScrollBox1->width(), ScrollBox1->height());
    if (customPercent_ > 0 && !ZoomGroup->checkedAction()) percent = customPercent_;
    shownPercent_ = percent;
    ApplyZoom(*Image1, NaturalWidth, NaturalHeight, percent);
    StatusBar1->SetPanelText(0, QString::number(NaturalWidth) + QStringLiteral(" x ") + QString::number(NaturalHeight));
    StatusBar1->SetPanelText(1, QStringLiteral("Zoom: ") + QString::number(percent) + QLatin1Char('%'));
    ShowFileCount();
}

} // namespace zapic
