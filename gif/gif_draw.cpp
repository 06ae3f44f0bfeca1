// Drawing a GIF: a still at once, or an animation through a painter that plays into the
// screen bitmap, which later draws copy. Everything here runs in the main thread.
#include <algorithm>
#include <mutex>

#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "gif/gif_types.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace zapic {

namespace {
// How long one round of a waiting loop waits for a synchronised call.
constexpr int ServeSliceMs = 10;
}

TGIFPainter* TGIFImage::CurrentPainter() const {
    std::lock_guard lock(paintersLock_);
    return currentPainter_;
}

int TGIFImage::PainterCount() const {
    std::lock_guard lock(paintersLock_);
    return int(painters_.size());
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    auto* self = const_cast<TGIFImage*>(this);
    if (self->Painting || FrameCount() == 0) return;
    self->Painting = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{self->Painting};

    if (FrameCount() == 1 || !(DrawFlags & dfAnimate)) {
        Frame(0).PaintFrame(canvas, rect, (DrawFlags & dfTransparent) != 0, (DrawFlags & dfTile) != 0);
        return;
    }
    if (screenBitmap_ && !(DrawFlags & dfPaintDirect)) {
        DrawScreenBitmap(canvas, rect);
        return;
    }

    std::lock_guard lock(paintersLock_);
    if (TGIFPainter* p = currentPainter_; p && p->TargetCanvas == &canvas && p->TargetRect == rect) return;
    self->StopAndWait();

    TCanvas* target = &canvas;
    TRect targetRect = rect;
    if (!(DrawFlags & dfPaintDirect)) {
        TBitmap* screen = self->BlankScreenBitmap();
        target = &screen->Canvas();
        targetRect = target->ClipRect();
        target->CopyRect(targetRect, canvas, rect);
    }
    // Only the main thread can serve a painter's synchronised calls.
    const uint16_t flags = IsMainThread() ? DrawFlags : uint16_t(DrawFlags & ~dfThreaded);
    TGIFPainter* painter = self->StartPainter(self->currentPainter_, *target, flags, targetRect);
    if (!painter) {
        // A painter that was not threaded has already played onto the screen bitmap.
        if (!(DrawFlags & dfPaintDirect) && screenBitmap_) DrawScreenBitmap(canvas, rect);
        return;
    }
    self->ResumePainter(painter);
    if (DrawFlags & dfPaintDirect) return;

    while (currentPainter_ && !currentPainter_->Stopped() && !currentPainter_->FrameShown) {
        if (QuitRequested()) return;
        CheckSynchronize(ServeSliceMs);
    }
    if (screenBitmap_) DrawScreenBitmap(canvas, rect);
}

void TGIFImage::DrawScreenBitmap(TCanvas& canvas, const TRect& rect) const {
    if (!screenBitmap_) return;
    if (DrawFlags & dfTile) {
        const int w = Width(), h = Height();
        if (w <= 0 || h <= 0) return;
        for (int x = rect.Left; x < rect.Right; x += w)
            for (int y = rect.Top; y < rect.Bottom; y += h) canvas.Draw(x, y, *screenBitmap_);
    } else {
        canvas.StretchDraw(rect, *screenBitmap_);
    }
}

TGIFPainter* TGIFImage::StartPainter(TGIFPainter*& ref, TCanvas& canvas, uint16_t flags, const TRect& rect) {
    if (FrameCount() == 0 || rect.IsEmpty()) {
        ref = nullptr;
        return nullptr;
    }
    if (FrameCount() == 1) flags &= uint16_t(~(dfThreaded | dfAnimate));
    auto painter = std::make_unique<TGIFPainter>(*this, canvas, rect, flags, &ref);
    {
        std::lock_guard lock(paintersLock_);
        painters_.push_back(painter.get());
        ref = painter.get();
    }
    painter->OnPaintStart = OnPaintStart;
    painter->OnFramePaint = OnFramePaint;
    painter->OnFramePainted = OnFramePainted;
    painter->OnPassStart = OnPassStart;
    painter->OnPaintEnd = OnPaintEnd;
    if (painter->Threaded()) {
        painter->SetPriority(PainterPriority);
        return painter.release(); // frees itself when its thread ends
    }
    painter->Play();
    std::exception_ptr error = painter->CapturedError();
    painter.reset();
    ref = nullptr;
    if (error) std::rethrow_exception(error);
    return nullptr;
}

void TGIFImage::StopPainter(TGIFPainter* painter) {
    if (!painter) return;
    painter->Terminate();
    if (painter->Threaded()) {
        if (painter->WakeEvent) painter->WakeEvent->SetEvent();
        painter->SetPriority(TThreadPriority::tpNormal);
        if (painter->Suspended()) painter->Resume();
    }
}

void TGIFImage::ResumePainter(TGIFPainter* painter) {
    if (painter && painter->Threaded()) painter->Resume();
}

void TGIFImage::StopAndWait() {
    for (;;) {
        {
            std::lock_guard lock(paintersLock_);
            TGIFPainter* painter = currentPainter_;
            if (!painter) break;
            StopPainter(painter);
            if (!painter->Threaded()) break;
        }
        if (!IsMainThread()) break;
        CheckSynchronize(ServeSliceMs);
        if (QuitRequested()) return;
    }
    DropScreenBitmap();
}

void TGIFImage::StopAllPainters() {
    for (;;) {
        int threaded = 0;
        {
            std::lock_guard lock(paintersLock_);
            if (painters_.empty()) break;
            for (auto it = painters_.rbegin(); it != painters_.rend(); ++it) {
                StopPainter(*it);
                if ((*it)->Threaded()) ++threaded;
            }
        }
        if (threaded == 0) break;
        if (!IsMainThread() || QuitRequested()) {
            KillPainterThreads();
            break;
        }
        CheckSynchronize(ServeSliceMs);
    }
    DropScreenBitmap();
}

void TGIFImage::KillPainterThreads() {
    // Ending a thread from outside would leave it holding the image: the painters are stopped
    // and waited for instead. In the main thread their synchronised calls are served; elsewhere
    // the main thread serves them.
    for (;;) {
        {
            std::lock_guard lock(paintersLock_);
            bool any = false;
            for (auto it = painters_.rbegin(); it != painters_.rend(); ++it) {
                if (!(*it)->Threaded()) continue;
                StopPainter(*it);
                any = true;
            }
            if (!any) return;
        }
        if (IsMainThread())
            CheckSynchronize(ServeSliceMs);
        else
            PainterClock().Sleep(1);
    }
}

void TGIFImage::DropScreenBitmap() {
    if (screenBitmap_) {
        // A painter still playing into it stops; a paint it already queued finds it stopped.
        std::lock_guard lock(paintersLock_);
        TCanvas* screen = &screenBitmap_->Canvas();
        for (TGIFPainter* p : painters_)
            if (p->TargetCanvas == screen) StopPainter(p);
    }
    screenBitmap_.reset();
}

} // namespace zapic
