#include "platform/apng_animation.h"

#include "platform/animation_cache.h"
#include "platform/apng_chunks.h"
#include "platform/apng_frame.h"
#include "platform/color_profile.h"
#include "platform/exceptions.h"
#include "platform/frame_compose.h"

namespace zapic {

namespace {

class TAPNGAnimation final : public TAnimation {
public:
    TAPNGAnimation(std::vector<uint8_t> file, TAPNGLayout layout, int64_t cacheBytes)
        : file_(std::move(file)), layout_(std::move(layout)) {
        const int kept = CanvasesInCache(layout_.Width, layout_.Height, cacheBytes);
        const int frames = FrameCount();
        every_ = kept > 0 ? std::max(1, (frames + kept - 1) / kept) : 0;
    }

    const char* FormatName() const override { return "APNG"; }
    int Width() const override { return layout_.Width; }
    int Height() const override { return layout_.Height; }
    int LoopCount() const override { return layout_.LoopCount; }
    int FrameCount() const override { return int(layout_.Frames.size()); }
    const TAnimationFrame& Frame(int index) const override { return layout_.Frames.at(size_t(index)).Facts; }

    const TBitmap& Composed(int index) override {
        if (index < 0 || index >= FrameCount()) throw EInvalidGraphicOperation("Frame index out of range");
        if (valid_ && index == current_) return canvas_;
        // The nearest kept canvas at or before the frame, unless stepping on is nearer.
        const int kept = every_ > 0 ? std::min(index / every_, int(checkpoints_.size())) : 0;
        const int keptStart = kept * every_;
        if (!valid_ || index < current_ || keptStart > current_ + 1) {
            if (kept > 0) {
                canvas_ = checkpoints_[size_t(kept - 1)];
                current_ = keptStart - 1;
            } else {
                if (canvas_.Width() != Width() || canvas_.Height() != Height())
                    canvas_ = TBitmap(Width(), Height(), TPixelFormat::pf32bit);
                ClearCanvasArea(canvas_, Bounds(0, 0, Width(), Height()));
                current_ = -1;
            }
            canvas_.SetAlphaFormat(TAlphaFormat::afDefined);
            disposalPending_ = false;
            valid_ = true;
        }
        try {
            while (current_ < index) Step();
        } catch (...) {
            valid_ = false;
            throw;
        }
        return canvas_;
    }

private:
    void Step() {
        if (disposalPending_) {
            const TAnimationFrame& last = Frame(current_);
            if (last.Disposal == TFrameDisposal::fdBackground)
                ClearCanvasArea(canvas_, last.Area);
            else if (last.Disposal == TFrameDisposal::fdPrevious)
                CopyCanvasArea(canvas_, saved_, last.Area);
        }
        const int next = current_ + 1;
        if (every_ > 0 && next > 0 && next % every_ == 0 && checkpoints_.size() == size_t(next / every_ - 1))
            checkpoints_.push_back(canvas_);
        const TAnimationFrame& facts = Frame(next);
        if (facts.Disposal == TFrameDisposal::fdPrevious) {
            if (saved_.Width() != Width() || saved_.Height() != Height())
                saved_ = TBitmap(Width(), Height(), TPixelFormat::pf32bit);
            CopyCanvasArea(saved_, canvas_, facts.Area);
        }
        DecodeAPNGFrame(file_.data(), layout_, next, frame_, colorsKnown_ ? nullptr : &colors_);
        colorsKnown_ = true;
        if (colors_) colors_->Convert(frame_);
        DrawFrameOnCanvas(canvas_, frame_, facts.Area, facts.Blend);
        current_ = next;
        disposalPending_ = true;
    }

    std::vector<uint8_t> file_;
    TAPNGLayout layout_;
    TBitmap canvas_, saved_, frame_;
    int current_ = -1;
    bool valid_ = false;
    bool disposalPending_ = false;
    // Checkpoint k holds the canvas just before frame (k + 1) * every_ is drawn.
    std::vector<TBitmap> checkpoints_;
    int every_ = 0;
    std::shared_ptr<const TColorConverter> colors_;
    bool colorsKnown_ = false;
};

} // namespace

std::unique_ptr<TAnimation> OpenAPNGAnimation(std::vector<uint8_t> file, int64_t cacheBytes) {
    TAPNGLayout layout;
    if (!ReadAPNGLayout(file.data(), file.size(), layout) || layout.Frames.size() < 2) return nullptr;
    return std::make_unique<TAPNGAnimation>(std::move(file), std::move(layout), cacheBytes);
}

} // namespace zapic
