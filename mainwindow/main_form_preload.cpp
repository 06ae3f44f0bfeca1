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

#include "gif/gif_image.h"
#include "mainwindow/gif_loading.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
#include "platform/picture.h"
#include "platform/raster_image.h"
#include "platform/stream.h"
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
// animation, which the click path opens to play.
TPreloaded DecodeAsLoadPicture(const std::string& name, TPreloadJob& job, TPaneView& view) {
    TPreloaded result;
    std::unique_ptr<TGraphic> graphic = TPicture::CreateGraphicForFile(name);
    bool playAnimations;
    {
        std::lock_guard guard(view.lock);
        playAnimations = view.playAnimations;
    }
    if (playAnimations && PlaysAsAnimation(name, *graphic)) return result;
    if (dynamic_cast<TGIFImage*>(graphic.get())) {
        auto bitmap = std::make_unique<TBitmap>();
        DecodeGIFFileInto(name, *bitmap);
        result.Graphic = std::move(bitmap);
    } else if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic.get())) {
        TFileStream stream(name, fmOpenRead);
        jpeg->LoadFromStream(stream);
        if (DIBRowBytes(jpeg->Width(), 24) * jpeg->Height() > job.CapBytes) throw EOutOfResources("beyond the preload cap");
        std::unique_ptr<TBitmap> bitmap = job.Spare ? std::move(job.Spare) : std::make_unique<TBitmap>();
        jpeg->DecodeInto(*bitmap, [&job](int) {
            if (job.Cancelled) throw EAbort("preload no longer wanted");
        });
        result.Damaged = !jpeg->Damage().empty();
        result.Graphic = std::move(bitmap);
    } else if (dynamic_cast<TBitmap*>(graphic.get())) {
        graphic->LoadFromFile(name);
        result.Graphic = std::move(graphic);
    } else {
        graphic->LoadFromFile(name);
        if (auto* raster = dynamic_cast<TRasterImage*>(graphic.get()))
            graphic = std::make_unique<TBitmap>(raster->TakeBitmap());
        result.Graphic = std::move(graphic);
    }
    return result;
}

// With a reduced view of it, made here rather than at the paint; a view at 100 % or more
// paints only the visible part, which costs little.
TPreloaded DecodeForPane(const std::string& name, TPreloadJob& job, TPaneView& view) {
    TPreloaded result = DecodeAsLoadPicture(name, job, view);
    auto* bitmap = dynamic_cast<const TBitmap*>(result.Graphic.get());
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
        p.Left = TPreloaded{Image1->Picture().ExchangeGraphic(nullptr), false};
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
    if (!picture || !picture->Graphic) {
        qCDebug(lcPreload) << "decoded on the spot:" << name.c_str();
        return false;
    }
    qCDebug(lcPreload) << "shown from its preload:" << name.c_str();
    ShowDamage(picture->Damaged);
    Image1->Picture().SetGraphic(std::move(picture->Graphic));
    p.Rendering = std::move(picture->Rendering);
    Image1->update();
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
    if (p.Left.Graphic) p.Cache.Keep(p.LeftPath, p.LeftStamp, std::move(p.Left));
    p.Left = {};
    qCDebug(lcPreload) << "preloading" << wanted.size() << "neighbours of" << CurrentFile;
    // The picture just shown is painted first, with both cores.
    p.Cache.Want(std::move(wanted), 40);
}

} // namespace zapic
