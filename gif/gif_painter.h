#pragma once
// TGIFPainter: plays the frames of a TGIFImage with their delays, disposal methods and loop
// count, in a thread of its own or in the caller's thread. Everything that touches a canvas or
// runs a handler runs in the main thread through Synchronize.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/graphic.h"
#include "platform/thread.h"
#include "platform/types.h"

namespace zapic {

class TGIFImage;

// Milliseconds per unit of a stored delay, and the delays the painter keeps to.
inline constexpr int PainterDelayUnitMs = 12;
inline constexpr int PainterDefaultDelay = 10;
inline constexpr int PainterMinDelay = 3;
inline constexpr int PainterMaxDelayUnthreaded = 1000;
inline constexpr int PainterNoSpeedWaitMs = 1000 * PainterDelayUnitMs;

// The clock and waits of every painter; tests put in one that records the planned waits.
class TPainterClock {
public:
    virtual ~TPainterClock() = default;
    virtual uint32_t Now() { return TimeGetTime(); }
    // Waits up to ms (negative: without limit) for wake; true when woken, false on time-out.
    virtual bool WaitWake(TEvent& wake, int ms) { return wake.WaitFor(ms) == TWaitResult::wrSignaled; }
    virtual void Sleep(int ms);
};
// Passing none restores the system clock. The clock must outlive the painters using it.
void SetPainterClock(TPainterClock* clock);
TPainterClock& PainterClock();

class TGIFPainter : public TThread {
public:
    TGIFPainter(TGIFImage& owner, TCanvas& canvas, const TRect& rect, uint16_t flags,
                TGIFPainter** painterRef);
    ~TGIFPainter() override;

    bool Threaded() const { return (Flags & 1) != 0; }
    bool Stopped() const { return Terminated(); }
    // Wakes a threaded painter from its wait (after Held, StepRequested or Speed changed).
    void Wake() {
        if (WakeEvent) WakeEvent->SetEvent();
    }
    // Plays in the calling thread (painters that are not threaded).
    void Play() { Execute(); }
    // Ends the painter's play in the caller's thread: unlisted, bitmaps freed. Idempotent.
    void EndNotification();
    std::exception_ptr CapturedError() const { return capturedError_; }

    TGIFImage* Owner;
    TCanvas* TargetCanvas;
    TRect TargetRect;
    uint16_t Flags;
    // Percent of the stored delays; may change while the painter plays (the next wait uses it).
    std::atomic<int> Speed;
    // A held threaded painter waits between frames without limit: a wake with StepRequested
    // lets one frame through, a wake after Held is cleared plays on. Set Held, then wake it.
    std::atomic<bool> Held{false};
    std::atomic<bool> StepRequested{false};
    std::atomic<int> FrameIndex{-1};
    uint8_t CurrentDisposal = 0;
    uint8_t LastDisposal = 0;
    std::unique_ptr<TBitmap> ComposeBitmap;
    std::unique_ptr<TBitmap> PreviousBitmap;
    std::unique_ptr<TBitmap> UnderlayCopy;
    // The target canvas's identity, taken when the painter was made (dfCheckCanvas).
    uint64_t TargetIdentity = 0;
    std::atomic<bool> RestartRequested{false};
    std::atomic<bool> FrameShown{false};
    TGIFPainter** PainterRef;
    std::unique_ptr<TEvent> WakeEvent;
    TNotifyEvent* PendingEvent = nullptr;
    TNotifyEvent OnPaintStart;
    TNotifyEvent OnFramePaint;
    TNotifyEvent OnFramePainted;
    TNotifyEvent OnPassStart;
    TNotifyEvent OnPaintEnd;

    void PaintPlain();
    void PaintComposed();
    void RestoreBackground();

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    void RunInContext(const TThreadMethod& method);
    void FireEvent(TNotifyEvent& event);
    void WaitFrame(int pendingDelay, uint32_t& lastTime, int& lag);
    void PumpUnthreaded();
    // Every tile position of the current frame, laid out as PaintFrame lays them.
    void ForEachTile(const std::function<void(const TRect&)>& fn) const;

    TColor background_ = clWhite;
    bool ended_ = false;
    std::exception_ptr capturedError_;
};

} // namespace zapic
