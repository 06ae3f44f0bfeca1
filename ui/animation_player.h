#pragma once
// Plays the animation shown in a picture control and lets the user take it in hand: pause,
// frame steps, speed, restart, a jump to any frame. One engine for every format: each frame is
// asked of the TAnimation (GIF, WebP, APNG) as a composed canvas, copied into the control's
// bitmap, and shown for its delay. The player bar and the timeline read and drive only this.
#include <QImage>
#include <QObject>
#include <QRect>
#include <chrono>
#include <memory>

// The delay each frame plays for at 100 % (PlayedDelayMs), one rule for every format.
#include "gif/frame_delay.h"

class QTimer;

namespace zapic {

class TAnimation;
class TImage;

// What a frame says about itself, as the player bar and the timeline show it.
struct TAnimationFrameFacts {
    int DelayMs = 0;           // as stored (a GIF's hundredths as milliseconds)
    int Disposal = 0;          // 0 unspecified, 1 keep, 2 background, 3 previous, else a GIF's own value
    int TransparentIndex = -1; // a GIF frame's transparent colour index; -1 none
    QRect Area;                // place and size on the canvas
};

class TAnimationPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int MinSpeed = 25, MaxSpeed = 400;

    explicit TAnimationPlayer(QObject* parent = nullptr);
    ~TAnimationPlayer() override;

    // `image` shows the canvases of `animation`, from its first frame on; playing starts at
    // once (or stays paused).
    void AttachAnimation(std::unique_ptr<TAnimation> animation, TImage& image);
    // Lets go before the shown picture is replaced.
    void Detach();
    bool Attached() const { return animation_ != nullptr; }
    // The animation played, for those who write it out; null when none is attached.
    TAnimation* Animation() const { return animation_.get(); }

    int FrameCount() const;
    int CurrentFrame() const { return shown_; } // -1 before the first frame
    TAnimationFrameFacts Facts(int index) const;
    // The canvas after frame `index`, over `background`, fitted into `box`.
    QImage Thumbnail(int index, QSize box);
    int LoopCount() const; // 0: forever
    int Loop() const { return loop_; }
    bool Paused() const { return paused_; }
    // Every loop played: the last frame stays until a restart.
    bool Finished() const { return finished_; }
    int SpeedPercent() const { return speed_; }

    void SetPaused(bool paused);
    void TogglePause() { SetPaused(!paused_); }
    // One frame on (+1) or back (-1); pauses. Each call moves exactly one frame.
    void StepFrame(int direction);
    // Pauses on frame `index`, composed as playing from the first frame composes it.
    void ShowFrame(int index);
    void SetSpeedPercent(int percent);
    // To the next speed step up (+1) or down (-1).
    void SpeedStep(int direction);
    // Plays again from the first frame and the first loop.
    void Restart();

    // The wait before the next frame, at the current speed; -1 when none is planned (paused,
    // finished).
    int PlannedWaitMs() const { return plannedWait_; }
    // The frame timer's tick.
    void FrameDue();

signals:
    // Something the bar or the timeline shows has changed.
    void Changed();
    void AttachedChanged(bool attached);

private:
    void ShowComposed(int index);
    // `onTime`: the frame shown was the one due, so its wait runs from when it was due.
    void Schedule(bool onTime = false);

    std::unique_ptr<TAnimation> animation_;
    TImage* image_ = nullptr;
    QTimer* timer_ = nullptr;
    int shown_ = -1;
    int loop_ = 1;
    bool paused_ = false;
    bool finished_ = false;
    int speed_ = 100;
    int plannedWait_ = -1;
    std::chrono::steady_clock::time_point due_{}; // when the planned frame is due
};

} // namespace zapic
