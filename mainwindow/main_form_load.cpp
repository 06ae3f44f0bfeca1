// Bringing pictures into Image1 and zooming them: the file list, the command line, drops, a
// paste or a scan. Every road opens the picture through OpenPicture and shows it through
// ShowPicture.
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QScrollBar>

#include "formats/open_picture.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/deferred_decode.h"
#include "platform/exceptions.h"
#include "ui/animation_player.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/services.h"
#include "ui/show_picture.h"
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

TOpenOptions TMainForm::PaneOpenOptions() const {
    TOpenOptions options;
    options.PlayAnimations = PlayAnimations();
    // A picture with at least twice the pane's pixels is painted first from a quick decode of
    // what the pane shows; the full decode follows behind.
    const QSize view = ScrollBox1->viewport()->size();
    options.DeferDecodeFromPixels = 2 * std::max<int64_t>(int64_t(view.width()) * view.height(), 1);
    return options;
}

void TMainForm::ShowOpened(TOpenedPicture picture) {
    ShowPicture(*Image1, picture, [this] {
        EnsurePlayer();
        return Player1;
    });
    const TGraphic* shown = Image1->Picture().Graphic();
    const TDeferredDecode* deferred = shown ? shown->DeferredDecode() : nullptr;
    // A picture whose decode waits tells of damage, or fails, when it is decoded.
    badFileIfUndecodable_ = deferred && !deferred->Decoded();
    ShowDamage(picture.Damaged());
    Image1->update();
}

void TMainForm::LoadPicture(const std::string& name) {
    if (ShowPreloaded(name)) return;
    ShowOpened(OpenPicture(name, PaneOpenOptions()));
}

void TMainForm::LoadFile() {
    checkSaveState();
    SetWindowIconByName("MAINICON");
    CommandLinePending = false;
    CurrentFile = RzFileListBox1->FileName();
    Image1->hide();
    PreloadLeaving();
    Image1->Picture().SetGraphic(nullptr);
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
    PreloadNeighbours();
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
}

void TMainForm::OpenCommandLine() {
    CommandLinePending = false;
    try {
        CurrentFile = firstArgument_;
        SetWindowIconByName("MAINICON");
        ShowOpened(OpenPicture(localName(CurrentFile), PaneOpenOptions()));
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
        ShowOpened(OpenPicture(localName(path), PaneOpenOptions()));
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
