/*
 * A single-shot timer drives a TAnimation shown in a TImage. Attaching shows the composed first
 * frame and plans the next one; each tick (FrameDue) moves one frame on, starting a new loop or
 * finishing after the last frame, and plans again. The commands change the shared state (shown
 * frame, loop number, paused and finished flags, speed, due time) and then call Schedule, which
 * stops the timer and works out the wait afresh from the shown frame's delay. Changed tells the
 * bar and timeline to read the state back. Replacing the image's graphic detaches the player.
 */
#include "ui/animation_player.h"

#include <QTimer>
#include <algorithm>

#include "platform/animation.h"
#include "platform/bitmap.h"
#include "platform/raster_image.h"
#include "ui/bitmap_scaler.h"
#include "ui/image_control.h"

namespace zapic {

namespace {
// The speed presets SpeedStep moves between, in percent, from MinSpeed to MaxSpeed.
constexpr int SpeedSteps[] = {25, 33, 50, 75, 100, 150, 200, 300, 400};

int DisposalOf(const TAnimationFrame& frame) {
    // A disposal stored with the frame (0 or more) wins, so a format's own value passes through.
    // Otherwise the generic kind maps to 1, 2 or 3, and anything else to 0, unspecified.
    if (frame.StoredDisposal >= 0) return frame.StoredDisposal;
    switch (frame.Disposal) {
    case TFrameDisposal::fdNone: return 1;
    case TFrameDisposal::fdBackground: return 2;
    case TFrameDisposal::fdPrevious: return 3;
    }
    return 0;
}

QImage Fitted(const TBitmap& source, QSize box) {
    if (source.Width() <= 0 || source.Height() <= 0 || box.isEmpty()) return {};
    // A 400 x 100 frame fitted into 100 x 100 becomes 100 x 25; a size that rounds to zero on one
    // side is raised to 1.
    const QSize size = QSize(source.Width(), source.Height()).scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    TBitmapScaler scaler;
    // Render returns the scaler's own buffer, which can be larger than size; the copy crops it and
    // outlives the local scaler.
    return scaler.Render(source, size, QRect(QPoint(0, 0), size)).copy(QRect(QPoint(0, 0), size));
}
} // namespace

TAnimationPlayer::TAnimationPlayer(QObject* parent) : QObject(parent) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("FrameTimer"));
    // Single shot, because each frame's wait differs and Schedule starts the timer anew for every
    // frame.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { FrameDue(); });
}

TAnimationPlayer::~TAnimationPlayer() {
    // Whoever listens may be going too.
    blockSignals(true);
    Detach();
}

// --- attaching -------------------------------------------------------------------------------

void TAnimationPlayer::AttachAnimation(std::unique_ptr<TAnimation> animation, TImage& image) {
    // Any earlier animation is let go first; a null or frameless animation leaves the player
    // detached.
    Detach();
    if (!animation || animation->FrameCount() <= 0) return;
    animation_ = std::move(animation);
    image_ = &image;
    // Loops count from 1, so FrameDue compares loop_ directly with LoopCount.
    loop_ = 1;
    finished_ = false;
    ShowComposed(0);
    // Graphic replacement then detaches the player, so image_ is dropped instead of being used
    // after the picture changes.
    connect(&image, &TImage::GraphicReplaced, this, &TAnimationPlayer::Detach);
    Schedule();
    emit AttachedChanged(true);
    emit Changed();
}

void TAnimationPlayer::Detach() {
    timer_->stop();
    plannedWait_ = -1;
    // Read before the reset, so AttachedChanged(false) is emitted only when something was actually
    // attached.
    const bool was = Attached();
    // Undoes the connection made in AttachAnimation, so repeated attaches do not stack
    // connections.
    if (image_) disconnect(image_, &TImage::GraphicReplaced, this, &TAnimationPlayer::Detach);
    animation_.reset();
    image_ = nullptr;
    shown_ = -1;
    finished_ = false;
    if (was) emit AttachedChanged(false);
}

// --- what is shown ---------------------------------------------------------------------------

int TAnimationPlayer::FrameCount() const { return animation_ ? animation_->FrameCount() : 0; }

int TAnimationPlayer::LoopCount() const { return animation_ ? animation_->LoopCount() : 0; }

TAnimationFrameFacts TAnimationPlayer::Facts(int index) const {
    TAnimationFrameFacts facts;
    // An out-of-range index gets the defaults: delay 0, disposal 0, transparent index -1, an empty
    // area.
    if (index < 0 || index >= FrameCount()) return facts;
    const TAnimationFrame& frame = animation_->Frame(index);
    facts.DelayMs = frame.DelayMs;
    facts.Disposal = DisposalOf(frame);
    facts.TransparentIndex = frame.TransparentIndex;
    facts.Area = QRect(frame.Area.Left, frame.Area.Top, frame.Area.Width(), frame.Area.Height());
    return facts;
}

QImage TAnimationPlayer::Thumbnail(int index, QSize box) {
    if (index < 0 || index >= FrameCount()) return {};
    try {
        const TColor background = image_ ? image_->BackgroundColor() : clWhite;
        const TBitmap& canvas = animation_->Composed(index);
        // The composed canvas is flattened over the control's background before it is scaled down.
        return Fitted(CompositeOverColor(canvas, background), box);
    } catch (const std::exception&) {
        return {}; // a frame that cannot be composed has no thumbnail; playing reports it
    }
}

// --- playing ---------------------------------------------------------------------------------

void TAnimationPlayer::ShowComposed(int index) {
    shown_ = index;
    // Into the bitmap shown, so that the control keeps its graphic.
    image_->ShowFrame(animation_->Composed(index));
}

void TAnimationPlayer::Schedule(bool onTime) {
    timer_->stop();
    plannedWait_ = -1;
    if (!animation_ || paused_ || finished_ || shown_ < 0) return;
    // The delay is scaled inversely by speed: 100 ms at 200 % waits 50 ms, and at 25 % waits 400
    // ms. It is computed in 64 bits and capped at INT32_MAX.
    const int64_t wait = int64_t(PlayedDelayMs(animation_->Frame(shown_).DelayMs)) * 100 / speed_;
    plannedWait_ = int(std::min<int64_t>(wait, INT32_MAX));
    // Counted from when the frame was due, so that the time spent composing and painting it
    // does not slow the animation down; a frame that came a whole wait late counts afresh.
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const auto planned = milliseconds(plannedWait_);
    // If frame A was due at t with a 100 ms wait and the tick came at t+5, B is due at t+100 and
    // the timer runs 95 ms; a tick 120 ms late plans from now instead.
    due_ = (onTime && now - due_ < planned ? due_ : now) + planned;
    timer_->start(int(std::max<int64_t>(duration_cast<milliseconds>(due_ - now).count(), 0)));
}

void TAnimationPlayer::FrameDue() {
    if (!animation_ || finished_) return;
    int next = shown_ + 1;
    if (next >= animation_->FrameCount()) {
        const int loops = animation_->LoopCount();
        // With LoopCount 2 and 3 frames, the end of loop 1 goes back to frame 0 as loop 2, and the
        // end of loop 2 finishes with the last frame left showing.
        if (loops != 0 && loop_ >= loops) {
            finished_ = true;
            // With finished_ set, Schedule only stops the timer and leaves PlannedWaitMs at -1.
            Schedule();
            emit Changed();
            return;
        }
        ++loop_;
        next = 0;
    }
    ShowComposed(next);
    Schedule(true);
    emit Changed();
}

// --- commands --------------------------------------------------------------------------------

void TAnimationPlayer::SetPaused(bool paused) {
    if (!Attached()) return;
    if (!paused && finished_) {
        Restart();
        return;
    }
    paused_ = paused;
    Schedule();
    emit Changed();
}

void TAnimationPlayer::StepFrame(int direction) {
    if (!Attached()) return;
    // Paused before FrameDue runs, so the Schedule inside it plans nothing.
    paused_ = true;
    if (direction < 0) {
        // Going back from the first frame, or from none, wraps to the last frame; ShowFrame clears
        // finished_ but leaves the loop number as it is.
        ShowFrame(shown_ <= 0 ? FrameCount() - 1 : shown_ - 1);
        return;
    }
    if (finished_)
        Restart();
    else
        FrameDue(); // onto the next frame; past the last one that is the next loop, or the end
    emit Changed();
}

void TAnimationPlayer::ShowFrame(int index) {
    if (!Attached() || index < 0 || index >= FrameCount()) return;
    paused_ = true;
    finished_ = false;
    ShowComposed(index);
    Schedule();
    emit Changed();
}

void TAnimationPlayer::SetSpeedPercent(int percent) {
    speed_ = std::clamp(percent, int(MinSpeed), int(MaxSpeed));
    // Only a running wait is planned again, and it runs from now; paused or finished playback
    // stays as it is.
    if (animation_ && timer_->isActive()) Schedule();
    emit Changed();
}

void TAnimationPlayer::SpeedStep(int direction) {
    int next = speed_;
    // From 100, a step up gives 150 and a step down gives 75, the last preset below; at 400, a
    // step up stays at 400.
    if (direction > 0) {
        for (int step : SpeedSteps)
            if (step > speed_) {
                next = step;
                break;
            }
    } else {
        for (int step : SpeedSteps)
            if (step < speed_) next = step;
    }
    SetSpeedPercent(next);
}

void TAnimationPlayer::Restart() {
    if (!Attached()) return;
    paused_ = false;
    loop_ = 1;
    finished_ = false;
    ShowComposed(0);
    Schedule();
    emit Changed();
}

} // namespace zapic
