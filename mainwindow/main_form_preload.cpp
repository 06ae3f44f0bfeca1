// The main window's side of preloading: once a picture shows, the files beside it in the list are
// decoded ahead, the way of travel first; moving to one shows it without a decode, and the picture
// that leaves is kept while it is still a neighbour.
#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <mutex>

#include "formats/open_picture.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "ui/animation_player.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"
#include "ui/startup_trace.h"
#include "ui/preload_cache.h"
#include "ui/status_bar.h"
#include "ui/zoom.h"

// zapic.preload.debug=true: which pictures came from a preload and what was asked for.
Q_LOGGING_CATEGORY(lcPreload, "zapic.preload", QtWarningMsg)

namespace zapic {

namespace {

std::string localName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// How the pane shows the next picture, copied from the window for the preload thread: fitted
// into the pane, or at the percentage shown now.
struct TPaneView {
    std::mutex lock;
    bool fit = false;
    int32_t percent = 100;
    QSize pane;
    // Animations play from the file: a preload of their first frame would not be what a click shows.
    bool playAnimations = true;
};

// The picture LoadPicture shows for the file, decoded on the preload thread; none for an
// animation, which is only counted here (no frame decoded): the click opens it to play.
TPreloaded DecodeAsLoadPicture(const std::string& name, TPreloadJob& job, TPaneView& view) {
    TOpenOptions options;
    {
        std::lock_guard guard(view.lock);
        options.PlayAnimations = view.playAnimations;
    }
    options.CountAnimationsOnly = true;
    options.Spare = &job.Spare;
    options.Cancelled = &job.Cancelled;
    options.MaxStillBytes = job.CapBytes;
    TPreloaded result;
    result.Opened = OpenPicture(name, std::move(options));
    return result;
}

// With a reduced view of it, made here rather than at the paint; a view at 100 % or more
// paints only the visible part, which costs little.
TPreloaded DecodeForPane(const std::string& name, TPreloadJob& job, TPaneView& view) {
    TPreloaded result = DecodeAsLoadPicture(name, job, view);
    const TBitmap* bitmap = result.Opened.Still ? result.Opened.Still->AsBitmap() : nullptr;
    // A picture with transparency is painted over the pane's colour; that one is left to the paint.
    if (!bitmap || bitmap->HasAlpha() || job.Cancelled) return result;
    int32_t percent;
    {
        std::lock_guard guard(view.lock);
        percent = view.fit ? FitPercent(bitmap->Width(), bitmap->Height(), view.pane.width(), view.pane.height())
                           : view.percent;
    }
    if (percent < 100)
        result.Rendering = ScaledOnThisThread(
            *bitmap, QSize(ZoomLength(bitmap->Width(), percent), ZoomLength(bitmap->Height(), percent)));
    return result;
}

} // namespace

class TMainFormPreload {
public:
    std::shared_ptr<TPaneView> View = std::make_shared<TPaneView>();
    TPreloadCache Cache{[view = View](const std::string& name, TPreloadJob& job) { return DecodeForPane(name, job, *view); }};
    // The reduced view of the picture just shown, made with it.
    QImage Rendering;
    // The picture on screen as read from its file (none once it is changed or replaced), so
    // that it can be kept as it leaves.
    const TGraphic* ShownGraphic = nullptr;
    std::string ShownPath;
    TFileStamp ShownStamp;
    // The picture that left the screen, offered to the cache with the new neighbours.
    std::string LeftPath;
    TFileStamp LeftStamp;
    TPreloaded Left;
    // Where the last picture stood in the list, for the way of travel.
    QString LastFolder;
    int LastIndex = -1;
    bool Backward = false;
    bool ListWatched = false;
    QElapsedTimer StartWait;
};

TPreloadCache& TMainForm::Preloads() {
    if (!preload_) preload_ = std::make_shared<TMainFormPreload>();
    return preload_->Cache;
}

void TMainForm::PreloadLeaving() {
    if (!preload_ || !preload_->ShownGraphic) return;
    TMainFormPreload& p = *preload_;
    // A turned or mirrored picture is no longer what the file holds; a damaged one is decoded
    // again, to say so again; an animation playing is opened afresh to play from its start.
    if (Image1->Picture().Graphic() == p.ShownGraphic && !ImageUnsaved && StatusBar1->PanelText(3).isEmpty() &&
        !(Player1 && Player1->Attached())) {
        p.LeftPath = p.ShownPath;
        p.LeftStamp = p.ShownStamp;
        p.Left.Opened.Still = Image1->ShowStill(nullptr);
        p.Left.Opened.Width = p.Left.Opened.Still ? p.Left.Opened.Still->Width() : 0;
        p.Left.Opened.Height = p.Left.Opened.Still ? p.Left.Opened.Still->Height() : 0;
    }
    p.ShownGraphic = nullptr;
}

bool TMainForm::ShowPreloaded(const std::string& name) {
    Preloads();
    TMainFormPreload& p = *preload_;
    p.ShownPath = name;
    p.ShownStamp = StampOf(name);
    p.ShownGraphic = nullptr;
    std::optional<TPreloaded> picture = p.Cache.Take(name);
    if (!picture || !HoldsPicture(*picture)) {
        qCDebug(lcPreload) << "decoded on the spot:" << name.c_str();
        return false;
    }
    qCDebug(lcPreload) << "shown from its preload:" << name.c_str();
    if (picture->Opened.Still)
        ShowOpened(std::move(picture->Opened));
    else // an animation, counted ahead: opened to play from the bytes read then
        ShowOpened(OpenPictureBytes(std::move(picture->Opened.Bytes), name, PaneOpenOptions()));
    p.Rendering = std::move(picture->Rendering);
    return true;
}

void TMainForm::PreloadNeighbours() {
    Preloads();
    TMainFormPreload& p = *preload_;
    if (!p.ListWatched) {
        // A picture opened from the command line shows before its folder is listed: its
        // neighbours are known once the list is filled.
        p.ListWatched = true;
        connect(RzFileListBox1->model(), &QAbstractItemModel::modelReset, this, [this] {
            QTimer::singleShot(0, this, [this] { Guarded([&] { PreloadNeighbours(); }); });
        });
    }
    const std::string shown = localName(CurrentFile);
    if (p.ShownPath != shown) p.ShownGraphic = nullptr;
    else if (!p.ShownGraphic) p.ShownGraphic = Image1->Picture().Graphic();
    // Zoomed by now: a rendering of the size the pane paints spares the paint its scaling.
    if (!p.Rendering.isNull() && p.Rendering.size() == Image1->size()) Image1->AdoptRendering(std::move(p.Rendering));
    p.Rendering = QImage();
    // The program's first picture has the cores to itself until it is painted (or for a second,
    // should it never be).
    if (StartupTraceOpen()) {
        if (!p.StartWait.isValid()) p.StartWait.start();
        if (!p.StartWait.hasExpired(1000)) {
            QTimer::singleShot(10, this, [this] { Guarded([&] { PreloadNeighbours(); }); });
            return;
        }
    }
    {
        std::lock_guard guard(p.View->lock);
        p.View->fit = ZoomFit->isChecked();
        p.View->percent = ShownPercent();
        p.View->pane = ScrollBox1->size();
        p.View->playAnimations = PlayAnimations();
    }

    const QFileInfo info(CurrentFile);
    const QStringList& items = RzFileListBox1->Items();
    const int index = CurrentFile.isEmpty() || QDir(info.absolutePath()) != QDir(RzFileListBox1->Directory())
                          ? -1
                          : int(items.indexOf(info.fileName()));
    if (index < 0) {
        p.Cache.Want({});
        p.Left = {};
        return;
    }
    const QString folder = RzFileListBox1->Directory();
    if (p.LastFolder == folder && p.LastIndex >= 0 && index != p.LastIndex) p.Backward = index < p.LastIndex;
    p.LastFolder = folder;
    p.LastIndex = index;
    const int ahead = p.Backward ? -1 : 1;
    std::vector<std::string> wanted;
    for (int step : {ahead, 2 * ahead, -ahead}) {
        const int at = index + step;
        if (at >= 0 && at < items.size()) wanted.push_back(localName(RzFileListBox1->FullPath(at)));
    }
    if (p.Left.Opened.Still) p.Cache.Keep(p.LeftPath, p.LeftStamp, std::move(p.Left));
    p.Left = {};
    qCDebug(lcPreload) << "preloading" << wanted.size() << "neighbours of" << CurrentFile;
    // The picture just shown is painted first, with both cores.
    p.Cache.Want(std::move(wanted), 40);
}

} // namespace zapic
