// Bringing pictures into Image1 and zooming them: the file list, the command line, drops.
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QScrollBar>

#include "mainwindow/gif_loading.h"
#include "mainwindow/main_form.h"
#include "platform/animation.h"
#include "platform/bitmap.h"
#include "gif/gif_image.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
#include "platform/raster_image.h"
#include "platform/stream.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/services.h"
#include "ui/startup_trace.h"
#include "ui/status_bar.h"
#include "ui/zoom.h"

namespace zapic {

namespace {
std::string localName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// UI text shown in the status bar when a picture was damaged and only part of it could be shown.
constexpr int DamagedPictureText = 240;

// A new picture starts at its top left, whatever part of the previous one was in view.
void scrollHome(TScrollBox& box) {
    box.horizontalScrollBar()->setValue(0);
    box.verticalScrollBar()->setValue(0);
}
} // namespace

// The last status panel tells whether the shown picture is only what decoded of a damaged file.
void TMainForm::ShowDamage(bool damaged) {
    StatusBar1->SetPanelText(3, damaged ? GetLangText(DamagedPictureText) : QString());
}

void TMainForm::ShowDamageOfOpenedPicture() {
    bool damaged = false;
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(Image1->Picture().Graphic())) {
        if (DecodeLater(*jpeg)) {
            badFileIfUndecodable_ = false;
            return ShowDamage(false);
        }
        // Decoded now rather than at the first paint, to know; a failure shows there as before.
        try {
            jpeg->DIBNeeded();
        } catch (const std::exception&) {
        }
        damaged = !jpeg->Damage().empty();
    }
    ShowDamage(damaged);
}

void TMainForm::ShowBadFile(int textNumber) { ShowBadFile(Text(textNumber)); }

void TMainForm::ShowBadFile(const QString& message) {
    SetWindowIconByName("XBADICON");
    Services().PlaySound(TSound::CriticalStop);
    Services().MessageDlg(message, TMsgDlgType::mtWarning, mbOK);
}

QString TMainForm::BadPictureText(const std::exception& error, int fallback) const {
    if (auto* unsupported = dynamic_cast<const EUnsupportedGraphicFormat*>(&error))
        return GetLangText(251).arg(QString::fromStdString(unsupported->FormatName()));
    if (dynamic_cast<const EUnknownGraphicFormat*>(&error)) return GetLangText(252);
    return Text(fallback);
}

void TMainForm::LoadPicture(const std::string& name) {
    if (ShowPreloaded(name)) return;
    std::unique_ptr<TGraphic> graphic = TPicture::CreateGraphicForFile(name);
    if (dynamic_cast<TGIFImage*>(graphic.get())) {
        if (PlayAnimations())
            LoadAnimatedGIFFile(name);
        else
            LoadGIFFile();
    } else if (dynamic_cast<TJPEGImage*>(graphic.get())) {
        LoadJPEGFile();
    } else if (dynamic_cast<TBitmap*>(graphic.get())) {
        Image1->Picture().Bitmap().LoadFromFile(name);
    } else if (!(PlayAnimations() && LoadAnimationFile(name))) {
        graphic->LoadFromFile(name);
        // Decoded pictures hand their bitmap over: the control paints bitmaps without a copy.
        if (auto* raster = dynamic_cast<TRasterImage*>(graphic.get()))
            graphic = std::make_unique<TBitmap>(raster->TakeBitmap());
        Image1->Picture().SetGraphic(std::move(graphic));
    }
}

void TMainForm::LoadFile() {
    checkSaveState();
    SetWindowIconByName("MAINICON");
    CommandLinePending = false;
    CurrentFile = RzFileListBox1->FileName();
    Image1->hide();
    PreloadLeaving();
    Image1->Picture().SetGraphic(nullptr);
    pendingAnimation_.reset();
    ShowDamage(false);
    ForgetTurns();
    try {
        LoadPicture(localName(CurrentFile));
    } catch (const std::exception& error) {
        Image1->Picture().SetGraphic(nullptr);
        ShowBadFile(BadPictureText(error, 11));
    }
    StartupMark("picture decoded");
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
    PlayShownAnimation();
    PreloadNeighbours();
}

void TMainForm::LoadJPEGFile() {
    TFileStream stream(localName(CurrentFile), fmOpenRead);
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFromStream(stream);
    if (DecodeLater(*jpeg)) {
        Image1->Picture().SetGraphic(std::move(jpeg));
        badFileIfUndecodable_ = true;
        return;
    }
    Image1->Picture().Bitmap().Assign(*jpeg);
    ShowDamage(!jpeg->Damage().empty());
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
    scrollHome(*ScrollBox1);
    PlayShownAnimation();
}

void TMainForm::OpenCommandLine() {
    CommandLinePending = false;
    try {
        CurrentFile = firstArgument_;
        SetWindowIconByName("MAINICON");
        Image1->Picture().LoadFromFile(localName(CurrentFile));
        ShowDamageOfOpenedPicture();
        if (auto* raster = dynamic_cast<TRasterImage*>(Image1->Picture().Graphic()))
            Image1->Picture().SetGraphic(std::make_unique<TBitmap>(raster->TakeBitmap()));
        PlayIfAnimation(localName(CurrentFile));
        StartupMark("picture decoded");
        setWindowTitle(QStringLiteral("Zapic - ") + CurrentFile);
        ListFolderOf(CurrentFile);
    } catch (const std::exception& error) {
        ShowBadFile(GetLangText(475).arg(CurrentFile) + QStringLiteral("\n\n") + BadPictureText(error, 11));
    }
    MeasureOpenedPicture();
    PreloadNeighbours();
}

void TMainForm::FileDrag1Drop(QObject*) {
    SetWindowIconByName("MAINICON");
    if (FileDrag1->FileCount() == 0) return;
    // An unsaved scan is offered for saving before the dropped picture replaces it.
    checkSaveState();
    const QString path = FileDrag1->Files().first();
    try {
        Image1->Picture().LoadFromFile(localName(path));
        ShowDamageOfOpenedPicture();
        if (auto* raster = dynamic_cast<TRasterImage*>(Image1->Picture().Graphic()))
            Image1->Picture().SetGraphic(std::make_unique<TBitmap>(raster->TakeBitmap()));
        PlayIfAnimation(localName(path));
        setWindowTitle(QStringLiteral("Zapic - ") + path + Text(8));
        ImageUnsaved = false;
        ListFolderOf(path);
    } catch (const std::exception& error) {
        ShowBadFile(BadPictureText(error, 0));
    }
    MeasureOpenedPicture();
}

int32_t TMainForm::ZoomPercent(QSize pane) const {
    int32_t percent = 100;
    if (Zoom25->isChecked()) percent = 25;
    if (Zoom50->isChecked()) percent = 50;
    if (Zoom100->isChecked()) percent = 100;
    if (Zoom200->isChecked()) percent = 200;
    if (Zoom300->isChecked()) percent = 300;
    if (ZoomFit->isChecked()) percent = FitPercent(NaturalWidth, NaturalHeight, pane.width(), pane.height());
    if (customPercent_ > 0 && !ZoomGroup->checkedAction()) percent = customPercent_;
    return percent;
}

void TMainForm::RefreshZoom() {
    const int32_t percent = ZoomPercent(ScrollBox1->size());
    shownPercent_ = percent;
    ApplyZoom(*Image1, NaturalWidth, NaturalHeight, percent);
    StatusBar1->SetPanelText(0, QString::number(NaturalWidth) + QStringLiteral(" x ") + QString::number(NaturalHeight));
    StatusBar1->SetPanelText(1, QStringLiteral("Zoom: ") + QString::number(percent) + QLatin1Char('%'));
    ShowFileCount();
}

} // namespace zapic
