#include "ui/animation_player.h"

#include <QTimer>
#include <algorithm>

#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/frame_delay.h"
#include "gif/gif_painter.h"
#include "platform/animation.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/raster_image.h"
#include "ui/bitmap_scaler.h"
#include "ui/image_control.h"

namespace zapic {

namespace {
constexpr int SpeedSteps[] = {25, 33, 50, 75, 100, 150, 200, 300, 400};

int DisposalOf(TFrameDisposal disposal) {
    switch (disposal) {
    case TFrameDisposal::fdNone: return 1;
    case TFrameDisposal::fdBackground: return 2;
    case TFrameDisposal::fdPrevious: return 3;
    }
    return 0;
}

QImage Fitted(const TBitmap& source, QSize box) {
    if (source.Width() <= 0 || source.Height() <= 0 || box.isEmpty()) return {};
    const QSize size = QSize(source.Width(), source.Height()).scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    TBitmapScaler scaler;
    return scaler.Render(source, size, QRect(QPoint(0, 0), size)).copy(QRect(QPoint(0, 0), size));
}
} // namespace

bool PlaysAsAnimation(const std::string& fileName, const TGraphic& graphic) {
    try {
        if (auto* gif = dynamic_cast<const TGIFImage*>(&graphic)) {
            if (gif->FrameCount() > 0) return gif->FrameCount() > 1;
            TGIFImage loaded;
            loaded.LoadFromFile(fileName);
            return loaded.FrameCount() > 1;
        }
        if (dynamic_cast<const TJPEGImage*>(&graphic) || dynamic_cast<const TBitmap*>(&graphic)) return false;
        return OpenAnimation(fileName) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

TAnimationPlayer::TAnimationPlayer(QObject* parent) : QObject(parent) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("FrameTimer"));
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

void TAnimationPlayer::AttachGIF(TGIFImage& gif, TImage& image) {
    Detach();
    gif_ = &gif;
    image_ = &image;
    shown_ = -1;
    loop_ = 1;
    finished_ = false;
    seekTarget_ = -1;
    gif.SpeedPercent = speed_;
    HookGIF();
    connect(&image, &TImage::GraphicReplaced, this, &TAnimationPlayer::Detach);
    // A painter already playing (the control drew the GIF before) started without our events.
    if (gif.CurrentPainter() || gif.ScreenBitmapCache())
        StartGIFAfresh();
    else
        image.DisplayBitmap();
    emit AttachedChanged(true);
    emit Changed();
}

void TAnimationPlayer::AttachAnimation(std::unique_ptr<TAnimation> animation, TImage& image) {
    Detach();
    if (!animation || animation->FrameCount() <= 0) return;
    animation_ = std::move(animation);
    image_ = &image;
    loop_ = 1;
    finished_ = false;
    ShowComposed(0);
    connect(&image, &TImage::GraphicReplaced, this, &TAnimationPlayer::Detach);
    Schedule();
    emit AttachedChanged(true);
    emit Changed();
}

void TAnimationPlayer::Detach() {
    timer_->stop();
    plannedWait_ = -1;
    const bool was = Attached();
    if (gif_) {
        UnhookGIF();
        if (TGIFPainter* painter = Painter()) {
            // Released, so that it plays on while its picture still shows; the image stops it.
            painter->Held = false;
            painter->Wake();
        }
    }
    if (image_) disconnect(image_, &TImage::GraphicReplaced, this, &TAnimationPlayer::Detach);
    gif_ = nullptr;
    animation_.reset();
    image_ = nullptr;
    shown_ = -1;
    seekTarget_ = -1;
    finished_ = false;
    if (was) emit AttachedChanged(false);
}

// --- what is shown ---------------------------------------------------------------------------

int TAnimationPlayer::FrameCount() const {
    if (gif_) return gif_->FrameCount();
    if (animation_) return animation_->FrameCount();
    return 0;
}

int TAnimationPlayer::LoopCount() const {
    if (animation_) return animation_->LoopCount();
    if (!gif_) return 0;
    // The painter takes the first loop extension it meets; without one it plays once.
    for (int i = 0; i < gif_->FrameCount(); ++i) {
        TGIFExtensionList& extensions = gif_->Frame(i).ExtensionItems();
        for (int e = 0; e < extensions.ItemCount(); ++e)
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.Extension(e))) return loop->LoopCount;
    }
    return 1;
}

TAnimationFrameFacts TAnimationPlayer::Facts(int index) const {
    TAnimationFrameFacts facts;
    if (index < 0 || index >= FrameCount()) return facts;
    if (gif_) {
        const TGIFSubImage& frame = gif_->Frame(index);
        facts.Area = QRect(frame.Left(), frame.Top(), frame.Width(), frame.Height());
        if (TGIFGraphicControlExtension* control = frame.ControlExtension()) {
            facts.DelayMs = control->DelayTime() * 10;
            facts.Disposal = control->DisposalMethod();
            if (control->TransparencyOn()) facts.TransparentIndex = control->TransparentIndex();
        }
    } else {
        const TAnimationFrame& frame = animation_->Frame(index);
        facts.DelayMs = frame.DelayMs;
        facts.Disposal = DisposalOf(frame.Disposal);
        facts.Area = QRect(frame.Area.Left, frame.Area.Top, frame.Area.Width(), frame.Area.Height());
    }
    return facts;
}

QImage TAnimationPlayer::Thumbnail(int index, QSize box) {
    if (index < 0 || index >= FrameCount()) return {};
    try {
        if (gif_) {
            TBitmap frame;
            frame.Assign(gif_->Frame(index));
            return Fitted(frame, box);
        }
        const TBitmap& canvas = animation_->Composed(index);
        return Fitted(CompositeOverColor(canvas, clWhite), box);
    } catch (const std::exception&) {
        return {}; // a frame that cannot be rendered has no thumbnail; playing reports it
    }
}

// --- the GIF's painter -----------------------------------------------------------------------

TGIFPainter* TAnimationPlayer::Painter() const { return gif_ ? gif_->CurrentPainter() : nullptr; }

void TAnimationPlayer::HookGIF() {
    // Each painter gets these when it starts; they run in the main thread.
    auto mine = [this](void* sender) -> TGIFPainter* {
        auto* painter = static_cast<TGIFPainter*>(sender);
        return gif_ && painter->Owner == gif_ ? painter : nullptr;
    };
    gif_->OnPaintStart = [this, mine](void* sender) {
        if (TGIFPainter* painter = mine(sender)) {
            painter->Held = paused_;
            painter->Speed = speed_;
            loop_ = 1;
            passStarted_ = false;
            finished_ = false;
        }
    };
    gif_->OnFramePainted = [this, mine](void* sender) {
        TGIFPainter* painter = mine(sender);
        if (!painter) return;
        shown_ = painter->FrameIndex.load();
        if (passStarted_) {
            // Counted with the pass's first frame: the last frame's wait comes before it.
            passStarted_ = false;
            ++loop_;
        }
        if (seekTarget_ > shown_) {
            painter->StepRequested = true;
            painter->Wake();
        } else {
            seekTarget_ = -1;
        }
        emit Changed();
    };
    gif_->OnPassStart = [this, mine](void* sender) {
        if (mine(sender)) passStarted_ = true;
    };
    gif_->OnPaintEnd = [this, mine](void* sender) {
        if (!mine(sender)) return;
        finished_ = true;
        seekTarget_ = -1;
        emit Changed();
    };
}

void TAnimationPlayer::UnhookGIF() {
    gif_->OnPaintStart = nullptr;
    gif_->OnFramePainted = nullptr;
    gif_->OnPassStart = nullptr;
    gif_->OnPaintEnd = nullptr;
}

void TAnimationPlayer::StartGIFAfresh() {
    // A new painter composes from the first frame on a clean screen.
    gif_->StopAndWait();
    shown_ = -1;
    loop_ = 1;
    finished_ = false;
    gif_->NotifyChanged(gif_);
    image_->DisplayBitmap();
}

void TAnimationPlayer::StepGIF() {
    TGIFPainter* painter = Painter();
    if (!painter || finished_) {
        seekTarget_ = 0;
        StartGIFAfresh();
        return;
    }
    painter->Held = true;
    painter->StepRequested = true;
    painter->Wake();
}

// --- the true-colour animations --------------------------------------------------------------

void TAnimationPlayer::ShowComposed(int index) {
    shown_ = index;
    // Into the bitmap shown, so that the control keeps its graphic.
    image_->Picture().Bitmap().Assign(animation_->Composed(index));
}

void TAnimationPlayer::Schedule(bool onTime) {
    timer_->stop();
    plannedWait_ = -1;
    if (!animation_ || paused_ || finished_ || shown_ < 0) return;
    const int64_t wait = int64_t(PlayedDelayMs(animation_->Frame(shown_).DelayMs)) * 100 / speed_;
    plannedWait_ = int(std::min<int64_t>(wait, INT32_MAX));
    // Counted from when the frame was due, so that the time spent composing and painting it
    // does not slow the animation down; a frame that came a whole wait late counts afresh.
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const auto planned = milliseconds(plannedWait_);
    due_ = (onTime && now - due_ < planned ? due_ : now) + planned;
    timer_->start(int(std::max<int64_t>(duration_cast<milliseconds>(due_ - now).count(), 0)));
}

void TAnimationPlayer::FrameDue() {
    if (!animation_ || finished_) return;
    int next = shown_ + 1;
    if (next >= animation_->FrameCount()) {
        const int loops = animation_->LoopCount();
        if (loops != 0 && loop_ >= loops) {
            finished_ = true;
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
    if (!paused) seekTarget_ = -1;
    if (gif_) {
        if (TGIFPainter* painter = Painter()) {
            // A wait under way ends: held, the painter waits on; released, it paints the next frame.
            painter->Held = paused;
            painter->Wake();
        }
    } else {
        Schedule();
    }
    emit Changed();
}

void TAnimationPlayer::StepFrame(int direction) {
    if (!Attached()) return;
    paused_ = true;
    const int count = FrameCount();
    if (direction < 0) {
        ShowFrame(shown_ <= 0 ? count - 1 : shown_ - 1);
        return;
    }
    if (gif_) {
        StepGIF();
    } else if (finished_) {
        Restart();
    } else {
        // Onto the next frame; past the last one that is the next loop, or the end.
        FrameDue();
    }
    emit Changed();
}

void TAnimationPlayer::ShowFrame(int index) {
    if (!Attached() || index < 0 || index >= FrameCount()) return;
    paused_ = true;
    if (gif_) {
        TGIFPainter* painter = Painter();
        if (painter && !finished_ && index > shown_) {
            seekTarget_ = index;
            painter->Held = true;
            painter->StepRequested = true;
            painter->Wake();
        } else if (index != shown_ || !painter || finished_) {
            seekTarget_ = index;
            StartGIFAfresh();
        } else if (painter) {
            painter->Held = true;
            painter->Wake();
        }
    } else {
        finished_ = false;
        ShowComposed(index);
        Schedule();
    }
    emit Changed();
}

void TAnimationPlayer::SetSpeedPercent(int percent) {
    speed_ = std::clamp(percent, int(MinSpeed), int(MaxSpeed));
    if (gif_) {
        gif_->SpeedPercent = speed_;
        if (TGIFPainter* painter = Painter()) painter->Speed = speed_;
    } else if (animation_ && timer_->isActive()) {
        Schedule();
    }
    emit Changed();
}

void TAnimationPlayer::SpeedStep(int direction) {
    int next = speed_;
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
    seekTarget_ = -1;
    loop_ = 1;
    finished_ = false;
    if (gif_) {
        StartGIFAfresh();
    } else {
        ShowComposed(0);
        Schedule();
    }
    emit Changed();
}

} // namespace zapic
