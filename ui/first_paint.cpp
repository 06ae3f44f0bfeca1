#include "ui/first_paint.h"

#include <QObject>
#include <QPainter>
#include <cmath>

#include "platform/bitmap.h"
#include "platform/deferred_decode.h"
#include "ui/startup_trace.h"

namespace zapic {

namespace {

// The part of a picture of `natural` size that the control rectangle `area` shows when the
// picture is painted at `target`, widened to whole pixels.
QRect PicturePart(QRect area, QRect target, QSize natural) {
    // Control pixels to picture pixels, floored at the start and ceiled at the end. Example:
    // natural 4000x3000 at target (0,0,1000x750) gives a scale of 4; area (100,50,200x100) becomes
    // left 400, top 200, right 1200, bottom 600, which is the rect 400,200 800x400.
    const double sx = double(natural.width()) / target.width(), sy = double(natural.height()) / target.height();
    const int left = int(std::floor((area.left() - target.left()) * sx));
    const int top = int(std::floor((area.top() - target.top()) * sy));
    const int right = int(std::ceil((area.left() + area.width() - target.left()) * sx));
    const int bottom = int(std::ceil((area.top() + area.height() - target.top()) * sy));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), natural));
}

// Where the picture part `part` lands on the control.
QRect ControlPart(QRect part, QRect target, QSize natural) {
    // The inverse of PicturePart, rounded: that part 400,200 800x400 lands back on 100,50 200x100.
    const double sx = double(target.width()) / natural.width(), sy = double(target.height()) / natural.height();
    const int left = target.left() + int(std::lround(part.left() * sx));
    const int top = target.top() + int(std::lround(part.top() * sy));
    const int right = target.left() + int(std::lround((part.left() + part.width()) * sx));
    const int bottom = target.top() + int(std::lround((part.top() + part.height()) * sy));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

TFirstPaint::TFirstPaint(QObject* owner, std::function<void()> finished)
    : owner_(owner), finished_(std::move(finished)) {}

TFirstPaint::~TFirstPaint() { Stop(); }

void TFirstPaint::Stop() {
    // Raised first so that StartFullDecode and Finished calls already queued for the old picture
    // return without effect.
    ++generation_;
    if (worker_.joinable()) {
        cancelled_ = true;
        // Asks the decode to stop, so that the join need not wait out a whole decode.
        picture_->StopDecode();
        worker_.join();
    }
    // Joins a Prepare worker, which would otherwise still write prepared_ and read view_.
    TakePrepared();
    {
        std::lock_guard<std::mutex> hold(viewMutex_);
        view_.reset();
    }
    picture_ = nullptr;
    waiting_ = false;
    tried_ = false;
    fullNeeded_ = false;
    standIn_.Clear();
    part_ = QRect();
    rendered_ = QImage();
}

std::optional<TFirstPaint::TStandIn> TFirstPaint::DecodeStandIn(const TDeferredDecode& picture, QRect target, QRect seen) {
    const QSize natural(picture.Width(), picture.Height());
    TStandIn made;
    try {
        // At most half the natural size on both axes: the whole picture at a reduced scale.
        // Otherwise only the part in view.
        if (target.width() * 2 <= natural.width() && target.height() * 2 <= natural.height()) {
            const int scale = picture.ReducedScale(target.width(), target.height());
            if (scale <= 1) return std::nullopt;
            picture.DecodeScaledInto(made.pixels, scale);
            made.part = QRect(QPoint(0, 0), natural);
        } else {
            const QRect wanted = PicturePart(seen, target, natural);
            // Worth it only when most of the picture is out of view.
            if (wanted.isEmpty() || int64_t(wanted.width()) * wanted.height() * 2 > int64_t(natural.width()) * natural.height())
                return std::nullopt;
            const TRect got = picture.DecodePartInto(
                made.pixels, Rect(wanted.left(), wanted.top(), wanted.left() + wanted.width(), wanted.top() + wanted.height()));
            if (got.IsEmpty()) return std::nullopt;
            made.part = QRect(got.Left, got.Top, got.Width(), got.Height());
        }
    } catch (const std::exception&) {
        // The full decode says what is wrong with the data, as it does without a stand-in.
        return std::nullopt;
    }
    return made;
}

bool TFirstPaint::Covers(const TBitmap& pixels, QRect part, QRect target, QRect visible, QSize natural) {
    const QRect place = ControlPart(part, target, natural);
    return place.contains(visible) && pixels.Width() + 1 >= std::min(place.width(), part.width()) &&
           pixels.Height() + 1 >= std::min(place.height(), part.height());
}

void TFirstPaint::Prepare(const TDeferredDecode& picture, QRect target, QRect seen) {
    if (&picture != picture_) {
        if (picture_) Stop();
        picture_ = &picture;
    }
    if (tried_ || waiting_ || preparing_.joinable() || picture.Decoded()) return;
    // `picture` is captured by reference; Stop or TakePrepared joins this thread before it can go.
    preparing_ = std::thread([this, &picture, target, seen] {
        std::optional<TStandIn> made = DecodeStandIn(picture, target, seen);
        std::optional<std::pair<QRect, QRect>> view;
        {
            std::lock_guard<std::mutex> hold(viewMutex_);
            // view_ is read after the decode, so a SetView made meanwhile is used.
            view = view_;
        }
        const QSize natural(picture.Width(), picture.Height());
        if (made && view && Covers(made->pixels, made->part, view->first, view->second, natural)) {
            const QRect place = ControlPart(made->part, view->first, natural);
            if (place.size() != QSize(made->pixels.Width(), made->pixels.Height())) {
                TBitmapScaler scaler;
                made->rendered = scaler.Render(made->pixels, place.size(), view->second.translated(-place.topLeft()));
                made->renderedTarget = place;
                made->renderedVisible = view->second;
            }
        }
        // No lock: prepared_ is read only after this thread is joined.
        prepared_ = std::move(made);
    });
}

void TFirstPaint::SetView(QRect target, QRect visible) {
    std::lock_guard<std::mutex> hold(viewMutex_);
    view_.emplace(target, visible);
}

std::optional<TFirstPaint::TStandIn> TFirstPaint::TakePrepared() {
    // Without a Prepare in flight there is nothing to wait for.
    if (!preparing_.joinable()) return std::nullopt;
    preparing_.join();
    return std::exchange(prepared_, std::nullopt);
}

bool TFirstPaint::MakeStandIn(const TDeferredDecode& picture, QRect target, QRect visible, QRect seen) {
    const QSize natural(picture.Width(), picture.Height());
    std::optional<TStandIn> made = TakePrepared();
    if (made && Covers(made->pixels, made->part, target, visible, natural)) {
        StartupMark("stand-in prepared");
    } else {
        made = DecodeStandIn(picture, target, seen);
        if (!made) return false;
        StartupMark("stand-in decoded");
    }
    UseStandIn(std::move(*made));
    return true;
}

void TFirstPaint::UseStandIn(TStandIn standIn) {
    standIn_ = std::move(standIn.pixels);
    part_ = standIn.part;
    rendered_ = std::move(standIn.rendered);
    renderedTarget_ = standIn.renderedTarget;
    renderedVisible_ = standIn.renderedVisible;
    waiting_ = true;
    // Started once this paint is done, so that on a machine of few cores the paint has them.
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(owner_, [this, generation] { StartFullDecode(generation); }, Qt::QueuedConnection);
}

void TFirstPaint::StartFullDecode(unsigned generation) {
    // The checks drop a call for an earlier picture, one after Finished, and a second start.
    if (generation != generation_ || !waiting_ || worker_.joinable()) return;
    cancelled_ = false;
    const TDeferredDecode* full = picture_;
    worker_ = std::thread([this, full, generation] {
        // A Stop between the start and this point skips the decode.
        if (!cancelled_) {
            try {
                full->DIBNeeded();
            } catch (...) {
                // Shown, or retried, when the main thread asks for the pixels.
            }
        }
        // Posted whether the decode succeeded or threw, so finished_ runs in both cases.
        QMetaObject::invokeMethod(owner_, [this, generation] { Finished(generation); }, Qt::QueuedConnection);
    });
}

void TFirstPaint::Finished(unsigned generation) {
    // A worker that is not joinable was joined by Stop already.
    if (generation != generation_ || !worker_.joinable()) return;
    worker_.join();
    waiting_ = false;
    standIn_.Clear();
    part_ = QRect();
    rendered_ = QImage();
    if (finished_) finished_();
}

bool TFirstPaint::Paint(const TDeferredDecode& picture, QPainter& painter, QRect target, QRect exposed, QRect seen) {
    if (&picture != picture_) {
        Stop();
        picture_ = &picture;
    }
    if (!waiting_) {
        if (tried_ || target.isEmpty() || picture.Width() <= 0 || picture.Height() <= 0) return false;
        tried_ = true;
        StartupMark("picture paint begins");
        if (picture.Decoded()) {
            TakePrepared();
            return false;
        }
        if (!MakeStandIn(picture, target, exposed.intersected(target), seen)) return false;
    }
    const QSize natural(picture.Width(), picture.Height());
    const QRect place = ControlPart(part_, target, natural);
    const QRect visible = exposed.intersected(target);
    // Beyond the stand-in, or shown larger than it has pixels for: the full picture is needed,
    // and from now on painted from it.
    if (fullNeeded_ || !Covers(standIn_, part_, target, visible, natural)) {
        // Latched: once any paint needs the full picture, every later one uses it, so the two are
        // not mixed.
        fullNeeded_ = true;
        return false;
    }
    if (place.size() == QSize(standIn_.Width(), standIn_.Height()) && standIn_.PixelFormat() == TPixelFormat::pf24bit) {
        // At its own size the stand-in is drawn from its rows as they are: a converted copy
        // would cost a fresh buffer the size of the pane, and fresh memory is slow to touch.
        for (int y = visible.top(); y <= visible.bottom(); ++y) {
            const uint8_t* row = standIn_.ScanLine(y - place.top()) + 3 * size_t(visible.left() - place.left());
            const QImage line(row, visible.width(), 1, qsizetype(visible.width()) * 3, QImage::Format_BGR888);
            painter.drawImage(QPoint(visible.left(), y), line);
        }
        return true;
    }
    // The worker's rendering serves only the same place and a visible part inside the one it
    // rendered.
    if (!rendered_.isNull() && renderedTarget_ == place && renderedVisible_.contains(visible)) {
        painter.drawImage(visible.topLeft(), rendered_, visible.translated(-renderedVisible_.topLeft()));
        return true;
    }
    // The scaler renders only the visible part, so its result starts at 0,0.
    const QImage& scaled = scaler_.Render(standIn_, place.size(), visible.translated(-place.topLeft()));
    if (scaled.isNull()) return false;
    painter.drawImage(visible.topLeft(), scaled, QRect(QPoint(0, 0), visible.size()));
    return true;
}

} // namespace zapic
