/*
 * Implements the scanner kit over SANE: choosing a source and acquiring pages. Each entry point
 * marks the kit busy through TBusy, starts SANE with OpenManager and calls Exit before it returns.
 * An acquisition opens the chosen device and runs the scan dialog in a local event loop, while a
 * worker thread reads pages with ReadScan. The worker posts progress, pages and its result back to
 * the GUI thread through a relay object. Kept pages stay owned by the kit in live_ until FreeDib
 * or destruction, and acquired_ lists the handles of the latest acquisition only.
 */
#include "scan/sane_scan_kit.h"

#include <sane/saneopts.h>

#include <QEventLoop>
#include <QImage>
#include <QLoggingCategory>
#include <QMessageBox>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "scan/packed_dib.h"
#include "scan/sane_options.h"
#include "scan/scan_dialog.h"
#include "scan/scan_messages.h"
#include "scan/scan_reader.h"
#include "scan/source_dialog.h"

Q_LOGGING_CATEGORY(lcScan, "zapic.scan")

namespace zapic {

namespace {
QString FromSane(SANE_String_Const text) { return text ? QString::fromUtf8(text) : QString(); }

TColor ColorOf(const TRGBQuad& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// Goes through a 24-bit TBitmap and copies width*3 bytes per row, row by row, because each image
// keeps its own row stride.
QImage DibToImage(const TPackedDib& dib) {
    TBitmap picture = PackedDibToBitmap(dib.Bytes);
    if (picture.PixelFormat() != TPixelFormat::pf24bit) picture.SetPixelFormat(TPixelFormat::pf24bit);
    QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(image.scanLine(y), picture.ScanLine(y), size_t(picture.Width()) * 3);
    return image;
}
} // namespace

// One busy spell: the windows grey out their scan commands until it ends.
class TSaneScanKit::TBusy {
public:
    // Because the flag is set here and cleared in the destructor, every way out of a busy spell
    // clears it, exceptions included.
    explicit TBusy(TSaneScanKit& kit) : kit_(kit) {
        kit_.busy_ = true;
        emit kit_.BusyChanged(true);
    }
    ~TBusy() {
        kit_.busy_ = false;
        emit kit_.BusyChanged(false);
    }

private:
    TSaneScanKit& kit_;
};

TSaneScanKit::TSaneScanKit(std::unique_ptr<TSaneApi> api, QObject* parent) : TScanKit(parent), api_(std::move(api)) {
    setObjectName(QStringLiteral("ScanKit"));
    // By default errors show a modal warning box. ErrorBox can be replaced or emptied, and Report
    // skips it when it is empty.
    ErrorBox = [](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
        box.exec();
    };
}

TSaneScanKit::~TSaneScanKit() {
    for (TDibHandle dib : live_) delete dib;
}

void TSaneScanKit::Report(const QString& text) {
    qCWarning(lcScan) << text;
    if (ErrorBox) ErrorBox(ScanErrorTitle(), text);
}

bool TSaneScanKit::OpenManager() {
    // No library: SANE is not installed.
    if (!api_) {
        Report(ScanLoadError());
        return false;
    }
    SANE_Int version = 0;
    const SANE_Status status = api_->Init(&version);
    if (status != SANE_STATUS_GOOD) {
        Report(ScanOpenError());
        return false;
    }
    // Init has already succeeded, so SANE is exited before another major version is refused.
    if (SANE_VERSION_MAJOR(version) != SANE_CURRENT_MAJOR) {
        api_->Exit();
        Report(ScanLoadError());
        return false;
    }
    return true;
}

bool TSaneScanKit::TWAIN_SelectImageSource(QWidget* owner) {
    // Refuses re-entry, for instance a second click served by a scan's event loop while a session
    // runs.
    if (busy_) return false;
    TBusy busy(*this);
    if (!OpenManager()) return false;
    const SANE_Device** list = nullptr;
    const SANE_Status status = api_->GetDevices(&list, SANE_FALSE);
    std::vector<TScanSource> sources;
    if (status == SANE_STATUS_GOOD && list) {
        for (const SANE_Device** d = list; *d; ++d)
            sources.push_back({FromSane((*d)->name), FromSane((*d)->vendor), FromSane((*d)->model), FromSane((*d)->type)});
    }
    // The list lives only until SANE is closed; the dialog works from the copy.
    api_->Exit();
    if (status != SANE_STATUS_GOOD) {
        Report(ScanOpenError());
        return false;
    }
    TSourceDialog dialog(sources, defaultSource_, owner, Texts);
    emit DialogShown(&dialog);
    // Cancelling or choosing nothing leaves the default source as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty()) return false;
    defaultSource_ = dialog.Chosen();
    emit SourceChosen(defaultSource_);
    return true;
}

TDibHandle TSaneScanKit::AcquireFromSource(QWidget* owner, unsigned) {
    if (busy_) return nullptr;
    // Emptied, not freed: the handles belong to whoever took them.
    acquired_.clear();
    TBusy busy(*this);
    if (!OpenManager()) return nullptr;
    SANE_Handle handle = nullptr;
    const QByteArray name = defaultSource_.toUtf8();
    const SANE_Status status = api_->Open(name.constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        api_->Exit();
        Report(ScanDeviceError(QString::fromStdString(api_->StatusText(status))));
        return nullptr;
    }
    RunSession(owner, handle, defaultSource_);
    api_->Close(handle);
    api_->Exit();
    // Only the first page is returned; the rest are reached through AcquiredImageAt.
    return acquired_.empty() ? nullptr : acquired_.front();
}

void TSaneScanKit::RunSession(QWidget* owner, SANE_Handle handle, const QString& title) {
    TSaneOptions options(*api_, handle);
    TScanDialog dialog(options, title, owner, Texts);
    QEventLoop loop;
    // The worker's ReadScan polls cancel. cancelSent makes sure the device's Cancel is called at
    // most once per pass.
    std::atomic<bool> cancel{false};
    std::atomic<bool> cancelSent{false};
    bool previewing = false; // the running pass is a preview, which leaves the dialog open
    bool finished = false;
    TScanOutcome outcome;
    std::vector<TPackedDib> pages;
    // Receives what the worker posts; what is still queued when it goes is dropped with it.
    QObject relay;
    std::thread worker;

    auto cancelDevice = [&] {
        cancel = true;
        // SANE allows this while a read runs on the worker, which it makes return at once.
        if (!cancelSent.exchange(true)) api_->Cancel(handle);
    };
    auto setPreview = [&](bool on) {
        const int index = options.Find(SANE_NAME_PREVIEW);
        if (options.Settable(index)) options.SetFlag(index, on);
    };
    // Runs on the GUI thread once a preview pass has posted its result. It joins the finished
    // worker so that a new pass can start, ends the device's scan, turns preview off and resets
    // the flags. It shows the first page and then drops the preview pages so they never become
    // acquired pages.
    auto previewDone = [&](const TScanOutcome& result) {
        worker.join();
        if (!cancelSent.exchange(true)) api_->Cancel(handle);
        setPreview(false);
        dialog.SetScanning(false);
        previewing = false;
        cancel = false;
        cancelSent = false;
        try {
            if (result.Kind == TScanOutcome::Done && !pages.empty()) dialog.ShowPreview(DibToImage(pages.front()));
        } catch (const std::exception& error) {
            qCWarning(lcScan) << "preview not shown:" << error.what();
        }
        pages.clear();
        if (result.Kind == TScanOutcome::Failed) Report(ScanDeviceError(QString::fromStdString(result.Reason)));
    };
    auto start = [&](bool preview) {
        // One pass at a time: a request while a worker exists is ignored.
        if (worker.joinable()) return;
        dialog.ApplySettings();
        setPreview(preview);
        previewing = preview;
        const bool feeder = !preview && dialog.FeederChosen();
        dialog.SetScanning(true);
        TScanSink sink;
        // Both sink callbacks run on the worker and post to relay, so the dialog and pages are
        // touched only on the GUI thread.
        sink.Progress = [&relay, &dialog](int page, double fraction) {
            QMetaObject::invokeMethod(&relay, [&dialog, page, fraction] { dialog.SetProgress(page, fraction); },
                                      Qt::QueuedConnection);
        };
        sink.Page = [&relay, &pages](TPackedDib page) {
            // The page is moved into a shared holder and moved out on the GUI thread, so its bytes
            // are never copied on the way.
            auto held = std::make_shared<TPackedDib>(std::move(page));
            QMetaObject::invokeMethod(&relay, [&pages, held] { pages.push_back(std::move(*held)); },
                                      Qt::QueuedConnection);
        };
        // Captures locals by reference; they outlive the thread because RunSession joins it before
        // returning.
        worker = std::thread([&, feeder, sink] {
            TScanOutcome result = ReadScan(*api_, handle, feeder, cancel, sink);
            QMetaObject::invokeMethod(
                &relay,
                [&, result] {
                    // A preview result keeps the dialog and loop running; a scan result ends the
                    // loop.
                    if (previewing) {
                        previewDone(result);
                        return;
                    }
                    outcome = result;
                    finished = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
    };
    // With relay as the context, these handlers stop when relay is destroyed at the end of the
    // session.
    connect(&dialog, &TScanDialog::CancelRequested, &relay, cancelDevice);
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(&dialog, &TScanDialog::ScanRequested, &relay, [&] { start(false); });
    connect(&dialog, &TScanDialog::PreviewRequested, &relay, [&] { start(true); });

    dialog.show();
    emit DialogShown(&dialog);
    // Ends when the dialog finishes or a scan pass posts its result.
    loop.exec();

    if (worker.joinable()) {
        // The loop may also end because the program is closing while pages come in.
        if (!finished) cancelDevice();
        worker.join();
    }
    // Ends the device's scan, as SANE asks after every acquisition; harmless when none ran.
    if (!cancelSent.exchange(true)) api_->Cancel(handle);
    // The preview flag stays on the device only if the session ended during a preview.
    if (previewing) setPreview(false);
    dialog.SetScanning(false);
    dialog.hide();

    // If the dialog closed before a scan pass finished, no page is kept.
    if (!finished) return;
    if (outcome.Kind == TScanOutcome::Cancelled) return;
    // Pages that came before a failure (a feeder jammed on page three) are kept.
    for (TPackedDib& page : pages) acquired_.push_back(Keep(std::move(page)));
    if (outcome.Kind == TScanOutcome::Failed) Report(ScanDeviceError(QString::fromStdString(outcome.Reason)));
}

// The handle is the heap pointer itself; live_ records it so that FreeDib and the destructor can
// delete it.
TDibHandle TSaneScanKit::Keep(TPackedDib page) {
    auto* dib = new TPackedDib(std::move(page));
    live_.insert(dib);
    return dib;
}

TDibHandle TSaneScanKit::AcquiredImageAt(int index) const {
    return index >= 0 && size_t(index) < acquired_.size() ? acquired_[size_t(index)] : nullptr;
}

int TSaneScanKit::DibPixelWidth(TDibHandle dib) const { return dib ? PackedDibWidth(dib->Bytes) : 0; }

int TSaneScanKit::DibPixelHeight(TDibHandle dib) const { return dib ? PackedDibHeight(dib->Bytes) : 0; }

void TSaneScanKit::DrawDibAt(TCanvas& canvas, int x, int y, int width, int height, TDibHandle dib, int sx,
                             int sy) const {
    if (!dib) return;
    const TBitmap picture = PackedDibToBitmap(dib->Bytes);
    // The colour table decides, also for a one-bit DIB, which a canvas would otherwise paint
    // in its own text and brush colours.
    const TColor text = canvas.TextColor, brush = canvas.BrushColor;
    const TCopyMode mode = canvas.CopyMode;
    if (picture.PixelFormat() == TPixelFormat::pf1bit && picture.ColorTable().size() >= 2) {
        canvas.TextColor = ColorOf(picture.ColorTable()[0]);
        canvas.BrushColor = ColorOf(picture.ColorTable()[1]);
    }
    // Source copy makes the page replace what lies beneath it whatever mode the canvas had. The
    // canvas's colours and mode are restored afterwards.
    canvas.CopyMode = TCopyMode::cmSrcCopy;
    canvas.StretchCopy(Bounds(x, y, width, height), picture, Bounds(sx, sy, width, height));
    canvas.TextColor = text;
    canvas.BrushColor = brush;
    canvas.CopyMode = mode;
}

void TSaneScanKit::FreeDib(TDibHandle dib) {
    if (!dib) return;
    // Only handles recorded in live_ are deleted, so an unknown or already freed handle is
    // ignored.
    if (live_.erase(dib)) delete dib;
}

} // namespace zapic
