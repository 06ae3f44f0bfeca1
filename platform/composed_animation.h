#pragma once
// An animation composed frame by frame on one canvas, by each frame's disposal: the canvas after
// frame n is the canvas after frame n - 1, with that frame's disposal done, and frame n drawn.
// Stepping forward costs one frame; a step back composes again from the nearest checkpoint,
// canvases kept every few frames within the animation's memory budget.
#include <cstdint>
#include <vector>

#include "platform/animation.h"
#include "platform/animation_cache.h"

namespace zapic {

class TComposedAnimation : public TAnimation {
public:
    const TBitmap& Composed(int index) final;

protected:
    explicit TComposedAnimation(int64_t cacheBytes = AnimationCacheBytes) : cacheBytes_(cacheBytes) {}
    // Draws frame `index` onto the canvas (Width x Height, pf32bit, straight alpha), over its
    // area as the frame's blend says. Raises for damaged frame data.
    virtual void DrawFrame(int index, TBitmap& canvas) = 0;

private:
    void Step();

    int64_t cacheBytes_;
    TBitmap canvas_, saved_;
    int current_ = -1;
    bool valid_ = false;
    bool disposalPending_ = false;
    // Checkpoint k holds the canvas just before frame (k + 1) * every_ is drawn.
    std::vector<TBitmap> checkpoints_;
    int every_ = -1; // -1: not planned yet; 0: no checkpoints fit
};

} // namespace zapic
