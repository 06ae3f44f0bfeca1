#pragma once
// The first paint of a large picture (a JPEG) from a quick decode: shown much smaller than it is, it is
// decoded at the largest of libjpeg's reduced scales that still covers what is shown; shown near
// its size, only the part in view is decoded. That stand-in is painted at once while the whole
// picture decodes on a worker thread; when it is there, the stand-in goes and the control paints
// the full pixels in the same place. Whatever asks for the full pixels meanwhile waits for that
// decode rather than starting its own.
#include <QImage>
#include <QRect>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/bitmap.h"
#include "ui/bitmap_scaler.h"

class QObject;
class QPainter;

namespace zapic {

class TDeferredDecode;

class TFirstPaint {
public:
    // `finished` runs on the main thread (in `owner`'s thread) once a full decode started here
    // has ended, whether it succeeded or not.
    TFirstPaint(QObject* owner, std::function<void()> finished);
    ~TFirstPaint();
    TFirstPaint(const TFirstPaint&) = delete;
    TFirstPaint& operator=(const TFirstPaint&) = delete;

    // Paints the part `exposed` of the picture shown at `target` (control coordinates) from a
    // stand-in, making one when the picture is large for what is shown; `seen` is the part of
    // the control in view. False when the caller must paint from the full pixels: the picture
    // is not worth a stand-in, it is decoded already, or the stand-in does not cover `exposed`
    // at the resolution shown.
    bool Paint(const TDeferredDecode& picture, QPainter& painter, QRect target, QRect exposed, QRect seen);
    // The picture is about to be shown at `target` with no more than `seen` of it in view (the
    // window is not on screen yet): the stand-in is made now on a worker, while the window
    // shows, and the first paint takes it when it covers what that paint shows.
    void Prepare(const TDeferredDecode& picture, QRect target, QRect seen);
    // Where the picture now lands (control coordinates) and the part of it in view, once the
    // window has its size: a stand-in being prepared is also scaled for that on its worker.
    void SetView(QRect target, QRect visible);
    // The picture is changing: a full decode still running is given up, the stand-in goes.
    void Stop();
    // A stand-in is shown while the full picture decodes.
    bool Waiting() const { return waiting_; }
    // The part of the picture (its own pixels) that the stand-in shows; empty when none.
    QRect StandInPart() const { return part_; }

private:
    struct TStandIn {
        TBitmap pixels;
        QRect part; // of the picture, in its own pixels
        // `visible` of the stand-in scaled to `target`, made on the worker when the view was known.
        QImage rendered;
        QRect renderedTarget, renderedVisible;
    };
    // The stand-in for the picture shown at `target` with `seen` in view; none when the
    // picture is not worth one or the quick decode fails.
    static std::optional<TStandIn> DecodeStandIn(const TDeferredDecode& picture, QRect target, QRect seen);
    // A stand-in of `part` of the picture covers `visible` of it shown at `target`, at the
    // resolution shown.
    static bool Covers(const TBitmap& pixels, QRect part, QRect target, QRect visible, QSize natural);
    bool MakeStandIn(const TDeferredDecode& picture, QRect target, QRect visible, QRect seen);
    void UseStandIn(TStandIn standIn);
    // The stand-in a Prepare made, once its worker is done; none when it made none.
    std::optional<TStandIn> TakePrepared();
    void StartFullDecode(unsigned generation);
    void Finished(unsigned generation);

    QObject* owner_;
    std::function<void()> finished_;
    const TDeferredDecode* picture_ = nullptr; // the picture the state below is for
    bool tried_ = false;               // a stand-in was considered for it
    bool fullNeeded_ = false;          // a paint went beyond the stand-in
    bool waiting_ = false;             // a stand-in is shown until the full decode has ended
    TBitmap standIn_;
    QRect part_;
    std::thread preparing_;
    std::optional<TStandIn> prepared_; // written by preparing_, read once it is joined
    std::mutex viewMutex_;
    std::optional<std::pair<QRect, QRect>> view_; // the latest SetView, under viewMutex_
    QImage rendered_; // the stand-in's rendering made on the worker, for the view below
    QRect renderedTarget_, renderedVisible_;
    TBitmapScaler scaler_;
    std::thread worker_;
    std::atomic<bool> cancelled_{false};
    unsigned generation_ = 0;
};

} // namespace zapic
