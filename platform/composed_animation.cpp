/*
 * Composed replays frames onto canvas_ through Step, which undoes the previous frame by its
 * disposal, saves the area that a fdPrevious frame will need restored, then draws. Canvases kept
 * at regular frame intervals let a backward jump replay from the nearest one.
 */
#include "platform/composed_animation.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/frame_compose.h"

namespace zapic {

const TBitmap& TComposedAnimation::Composed(int index) {
    if (index < 0 || index >= FrameCount()) throw EInvalidGraphicOperation("Frame index out of range");
    if (every_ < 0) {
        const int kept = CanvasesInCache(Width(), Height(), cacheBytes_);
        // The interval is at least one frame and rounded up: 100 frames with room for 8 canvases
        // give every_ 13, so checkpoints are taken before frames 13, 26, and so on up to 91.
        every_ = kept > 0 ? std::max(1, (FrameCount() + kept - 1) / kept) : 0;
    }
    if (valid_ && index == current_) return canvas_;
    // The nearest kept canvas at or before the frame, unless stepping on is nearer.
    const int kept = every_ > 0 ? std::min(index / every_, int(checkpoints_.size())) : 0;
    const int keptStart = kept * every_;
    // Rebuilds when the canvas is invalid, the target lies behind it, or a checkpoint is further
    // on than the current frame. Index 40 with every_ 13 restores the third checkpoint, taken
    // before frame 39, and draws frames 39 and 40.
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
        // A checkpoint is pushed after the previous frame's disposal is done, so no disposal is
        // pending after a restore.
        disposalPending_ = false;
        valid_ = true;
    }
    try {
        while (current_ < index) Step();
    } catch (...) {
        // A partly drawn canvas is marked invalid, so the next call rebuilds instead of stepping
        // on from it.
        valid_ = false;
        throw;
    }
    return canvas_;
}

void TComposedAnimation::Step() {
    if (disposalPending_) {
        const TAnimationFrame& last = Frame(current_);
        if (last.Disposal == TFrameDisposal::fdBackground)
            ClearCanvasArea(canvas_, last.Area);
        else if (last.Disposal == TFrameDisposal::fdPrevious)
            CopyCanvasArea(canvas_, saved_, last.Area);
    }
    const int next = current_ + 1;
    // A checkpoint is pushed only when it is the next missing one, so replaying the same frames
    // adds no duplicates.
    if (every_ > 0 && next > 0 && next % every_ == 0 && checkpoints_.size() == size_t(next / every_ - 1))
        checkpoints_.push_back(canvas_);
    const TAnimationFrame& facts = Frame(next);
    if (facts.Disposal == TFrameDisposal::fdPrevious) {
        if (saved_.Width() != Width() || saved_.Height() != Height())
            saved_ = TBitmap(Width(), Height(), TPixelFormat::pf32bit);
        CopyCanvasArea(saved_, canvas_, facts.Area);
    }
    DrawFrame(next, canvas_);
    current_ = next;
    disposalPending_ = true;
}

} // namespace zapic
