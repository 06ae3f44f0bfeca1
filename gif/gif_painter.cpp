// The play loop of an animation: runs, passes and frames, and the waits between frames.
#include "gif/gif_painter.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "gif/frame_delay.h"
#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_render.h"
#include "gif/gif_types.h"
#include "platform/exceptions.h"

namespace zapic {

namespace {
// The default clock; it lives for the whole program, so painters may always fall back to it.
TPainterClock systemClock;
// Atomic so that painter threads see a clock swapped in from another thread.
std::atomic<TPainterClock*> activeClock{&systemClock};
}

void TPainterClock::Sleep(int ms) {
    // Zero or negative waits yield the thread rather than sleep.
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetPainterClock(TPainterClock* clock) { activeClock.store(clock ? clock : &systemClock); }
TPainterClock& PainterClock() { return *activeClock.load(); }

TGIFPainter::TGIFPainter(TGIFImage& owner, TCanvas& canvas, const TRect& rect, uint16_t flags,
                         TGIFPainter** painterRef)
    : Owner(&owner), TargetCanvas(&canvas), TargetRect(rect), Flags(flags), Speed(owner.SpeedPercent),
      TargetIdentity(canvas.Identity()), PainterRef(painterRef) {
    // *PainterRef is set by StartPainter once the painter is fully built.
    FreeOnTerminate = true;
    // The wake event exists only for a threaded, animating painter with more than one frame and a
    // non-negative speed; without it, waits cannot be cut short and Wake does nothing.
    if ((Flags & dfThreaded) && (Flags & dfAnimate) && owner.FrameCount() > 1 && Speed >= 0)
        WakeEvent = std::make_unique<TEvent>(false, false);

    // The backdrop colour wins, with only its low 24 bits kept; otherwise the screen's background
    // colour when a global colour map has entries; otherwise white.
    if (owner.BackdropColor != clNone)
        background_ = owner.BackdropColor & 0xFFFFFF;
    else if (owner.GlobalMap().EntryCount() > 0)
        background_ = owner.ScreenHeader().ScreenBackgroundColor();
    else
        background_ = clWhite;

    // Bit n is set when some frame's control extension uses disposal method n: frames with methods
    // 1 and 2 give 0b110.
    unsigned disposals = 0;
    for (int i = 0; i < owner.FrameCount(); ++i)
        if (TGIFGraphicControlExtension* gce = owner.Frame(i).ControlExtension())
            disposals |= 1u << gce->DisposalMethod();
    // Clearing at each loop needs the same restore as disposal method 2.
    if (Flags & dfClearEachLoop) disposals |= 1u << 2;

    const int w = rect.Width(), h = rect.Height();
    const TRect whole = Rect(0, 0, w, h);
    // The target's pixels are saved only when a frame may be restored to background and
    // transparency is drawn, so RestoreBackground can put back what lay under the frame.
    if ((disposals & (1u << 2)) && (Flags & dfTransparent)) {
        UnderlayCopy = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
        UnderlayCopy->Canvas().CopyRect(whole, canvas, rect);
    }
    // Compose and previous bitmaps are made only for disposal methods 2 and 3; without them
    // Execute paints every frame with PaintPlain.
    if (disposals & ((1u << 2) | (1u << 3))) {
        ComposeBitmap = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
        ComposeBitmap->Canvas().BrushColor = background_;
        ComposeBitmap->Canvas().CopyRect(whole, canvas, rect);
        PreviousBitmap = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
        PreviousBitmap->Canvas().BrushColor = background_;
    }
}

TGIFPainter::~TGIFPainter() {
    // A threaded painter ends through DoTerminate instead, in the main thread.
    if (!Threaded()) EndNotification();
}

void TGIFPainter::EndNotification() {
    // Makes a second call do nothing.
    if (ended_) return;
    ended_ = true;
    TGIFImage* owner = Owner;
    if (owner) {
        std::lock_guard lock(owner->paintersLock_);
        // The caller's reference is cleared only while it still points at this painter, under the
        // same lock that guards the painter list.
        if (PainterRef && *PainterRef == this) *PainterRef = nullptr;
        auto& list = owner->painters_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // With Owner cleared, calls synchronised later by RunInContext paint nothing.
    Owner = nullptr;
    ComposeBitmap.reset();
    PreviousBitmap.reset();
    UnderlayCopy.reset();
    // A threaded painter's error would be raised in its own thread, outside any caller: it
    // goes to the image's warnings instead.
    if (owner && capturedError_ && Threaded()) {
        // Kept as the warning text when the error is not a std::exception.
        std::string text = "Animation stopped";
        try {
            std::rethrow_exception(capturedError_);
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        capturedError_ = nullptr;
        owner->ReportWarning(owner, WarningSeverity, text);
    }
}

void TGIFPainter::DoTerminate() {
    // The wake event stays: StopPainter may still signal it until the painter is unlisted.
    Synchronize([this] { EndNotification(); });
}

// A stopped painter runs nothing. A threaded painter checks again inside the synchronised call,
// because it may have been stopped while that call waited for the main thread.
void TGIFPainter::RunInContext(const TThreadMethod& method) {
    if (Stopped()) return;
    if (Threaded())
        Synchronize([this, &method] {
            // Stopped meanwhile (the screen bitmap may be gone): nothing is painted.
            if (!Stopped() && Owner) method();
        });
    else
        method();
}

void TGIFPainter::FireEvent(TNotifyEvent& event) {
    if (!event) return;
    // PendingEvent names the handler being run and is cleared whether it returns or throws.
    PendingEvent = &event;
    try {
        RunInContext([this, &event] { event(this); });
    } catch (...) {
        PendingEvent = nullptr;
        throw;
    }
    PendingEvent = nullptr;
}

// Only the main thread serves pending synchronised calls here; a quit request stops an unthreaded
// painter.
void TGIFPainter::PumpUnthreaded() {
    if (!IsMainThread()) return;
    CheckSynchronize(0);
    if (QuitRequested()) Terminate();
}

void TGIFPainter::WaitFrame(int pendingDelay, uint32_t& lastTime, int& lag) {
    TPainterClock& clock = PainterClock();
    // A zero delay (a threaded painter's first frame) only yields.
    if (pendingDelay <= 0) {
        clock.Sleep(0);
        return;
    }
    // Rendered ahead in the main thread, which owns the frame caches; after the wait painting
    // only copies bitmaps.
    const int index = FrameIndex.load();
    RunInContext([this, index] {
        if (index >= 0 && index < Owner->FrameCount()) Owner->Frame(index).RenderedBitmap();
    });
    const uint32_t now = clock.Now();
    const int speed = Speed.load();
    int wait;
    if (speed > 0) {
        // Half the time spent beyond the last planned wait is taken off the next one. Last 1000,
        // now 1150, lag 120: overrun (150-120)/2 = 15, delay 10 plans 120-15 = 105 ms, and speed
        // 50 makes it 210 ms. The int32 cast keeps a wrapped clock difference small.
        const int64_t overrun = (int64_t(int32_t(now - lastTime)) - lag) / 2;
        const int64_t planned = int64_t(pendingDelay) * PainterDelayUnitMs - overrun;
        // A plan outside the int range falls back to a fixed wait of PainterNoSpeedWaitMs and
        // forgets the lag.
        if (planned < INT32_MIN || planned > INT32_MAX) {
            wait = PainterNoSpeedWaitMs;
            lag = 0;
        } else {
            wait = MulDiv(int(planned), 100, speed);
            lag = wait;
        }
    } else {
        // A threaded painter at speed 0 waits until it is woken; an unthreaded one waits the fixed
        // PainterNoSpeedWaitMs.
        wait = Threaded() ? -1 : PainterNoSpeedWaitMs;
    }
    lastTime = now;

    if (Threaded()) {
        if ((wait > 0 || speed == 0) && WakeEvent && !Held) {
            // Woken early, the painter restarts its timing so the shortened wait is not charged to
            // the next frame.
            if (clock.WaitWake(*WakeEvent, wait)) {
                lag = 0;
                lastTime = clock.Now();
            }
        }
        // Held (paused by a player): only a step, a release or a stop ends the wait.
        while (Held && WakeEvent && !Stopped()) {
            // Each step request lets exactly one frame through.
            if (StepRequested.exchange(false)) break;
            clock.WaitWake(*WakeEvent, -1);
            lag = 0;
            lastTime = clock.Now();
        }
        return;
    }
    // The unthreaded wait is at least 1 ms, slept in slices of up to 100 ms with synchronised
    // calls served between them, so a stop or restart ends it within one slice.
    wait = std::max(wait, 1);
    uint32_t t = clock.Now();
    while (wait > 0 && !Stopped() && !RestartRequested) {
        clock.Sleep(std::min(wait, 100));
        const uint32_t n = clock.Now();
        wait -= int(n - t);
        t = n;
        PumpUnthreaded();
    }
}

void TGIFPainter::Execute() {
    try {
        const bool threaded = Threaded();
        // Set so the outer loop runs once; a handler can set it again to replay from frame 0.
        RestartRequested = true;
        while (RestartRequested && !Stopped()) {
            FrameIndex = 0;
            FireEvent(OnPaintStart);
            FrameShown = false;
            RestartRequested = false;

            // Until a loop extension is met, one pass is played.
            int loopsLeft = 1, passStart = 0;
            bool loopSeen = false;
            // A threaded painter shows its first frame at once; an unthreaded one first waits one
            // delay unit.
            int pendingDelay = threaded ? 0 : 1;
            LastDisposal = 1;
            uint32_t lastTime = PainterClock().Now();
            int lag = 0;

            while ((loopsLeft != 0 || (Flags & dfLoopForever)) && !Stopped() && !RestartRequested) {
                FrameIndex = passStart;
                if (FrameShown) FireEvent(OnPassStart);
                while (!Stopped() && !RestartRequested) {
                    const int index = FrameIndex.load();
                    if (!Owner || index < 0 || index >= Owner->FrameCount()) break;
                    TGIFSubImage& frame = Owner->Frame(index);
                    // A frame without pixels ends the pass, and so does an index past the last
                    // frame.
                    if (frame.HasNoPixels()) break;
                    WaitFrame(pendingDelay, lastTime, lag);
                    if (Stopped()) break;
                    FireEvent(OnFramePaint);
                    if (Stopped()) break;
                    // The handler may have moved to another frame.
                    const int shown = FrameIndex.load();
                    if (shown < 0 || shown >= Owner->FrameCount()) break;
                    TGIFSubImage& current = Owner->Frame(shown);

                    CurrentDisposal = 1;
                    TGIFExtensionList& extensions = current.ExtensionItems();
                    for (int e = 0; e < extensions.ItemCount(); ++e) {
                        TGIFExtension* ext = extensions.Extension(e);
                        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext)) {
                            // Only the first loop extension sets the count and the frame that
                            // later passes start from; with LoopCount 3, three passes are played
                            // before loopsLeft reaches 0.
                            if (!loopSeen) {
                                loopSeen = true;
                                loopsLeft = loop->LoopCount;
                                // -1 never reaches 0 at the decrement below, so the pass loop runs
                                // until stopped.
                                if (threaded && (loopsLeft == 0 || (Flags & dfLoopForever))) loopsLeft = -1;
                                passStart = shown;
                            }
                        } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(ext)) {
                            CurrentDisposal = uint8_t(gce->DisposalMethod());
                        }
                    }

                    // The bitmaps made by the constructor decide between composing and painting
                    // straight onto the target.
                    if (ComposeBitmap)
                        RunInContext([this] { PaintComposed(); });
                    else
                        RunInContext([this] { PaintPlain(); });
                    LastDisposal = CurrentDisposal;
                    if (Stopped()) break;

                    // A missing control extension or a zero delay plays at the default delay.
                    pendingDelay = PainterDefaultDelay;
                    if (TGIFGraphicControlExtension* gce = current.ControlExtension()) {
                        if (gce->DelayTime() != 0) {
                            pendingDelay = PlayedDelay(gce->DelayTime());
                            // An unthreaded painter never waits longer than
                            // PainterMaxDelayUnthreaded units per frame.
                            if (!threaded) pendingDelay = std::min(pendingDelay, PainterMaxDelayUnthreaded);
                        }
                    }

                    FireEvent(OnFramePainted);
                    if (Stopped()) break;
                    // Advances only when the handler left FrameIndex on the frame just shown.
                    if (FrameIndex.load() == shown) FrameIndex = shown + 1;
                    if (!(Flags & dfAnimate)) break;
                }
                if (loopsLeft > 0) --loopsLeft;
                // Without both the animate and loop flags, one pass is played.
                if (!((Flags & dfAnimate) && (Flags & dfLoop))) break;
            }
        }
        FrameIndex = -1;
        FireEvent(OnPaintEnd);
    } catch (...) {
        // The error is kept and the painter stopped; a threaded painter reports it as a warning in
        // EndNotification.
        capturedError_ = std::current_exception();
        FrameIndex = -1;
        Terminate();
    }
}

} // namespace zapic
