/*
 * Plays an animated PNG through TComposedAnimation, which calls DrawFrame to draw each frame onto
 * the canvas it keeps. The layout read once at opening says where each frame's zlib data lies.
 * DecodeAPNGFrame turns that data into frame_, the colour converter found on the first decode is
 * applied, and the frame is drawn by its area and blend flag.
 */
#include "platform/apng_animation.h"

#include <algorithm>

#include "platform/composed_animation.h"
#include "platform/apng_chunks.h"
#include "platform/apng_frame.h"
#include "platform/color_profile.h"
#include "platform/frame_compose.h"

namespace zapic {

namespace {

class TAPNGAnimation final : public TComposedAnimation {
public:
    TAPNGAnimation(TPixelBlock file, TAPNGLayout layout, int64_t cacheBytes)
        : TComposedAnimation(cacheBytes), file_(std::move(file)), layout_(std::move(layout)) {}

    const char* FormatName() const override { return "APNG"; }
    int Width() const override { return layout_.Width; }
    int Height() const override { return layout_.Height; }
    int LoopCount() const override { return layout_.LoopCount; }
    int FrameCount() const override { return int(layout_.Frames.size()); }
    const TAnimationFrame& Frame(int index) const override { return layout_.Frames.at(size_t(index)).Facts; }

private:
    void DrawFrame(int index, TBitmap& canvas) override {
        // Only the first decode is asked to fill colors_, so the file's colour information is read
        // once; a null converter afterwards means no conversion.
        DecodeAPNGFrame(file_.data(), layout_, index, frame_, colorsKnown_ ? nullptr : &colors_);
        colorsKnown_ = true;
        if (colors_) colors_->Convert(frame_);
        const TAnimationFrame& facts = Frame(index);
        DrawFrameOnCanvas(canvas, frame_, facts.Area, facts.Blend);
    }

    TPixelBlock file_;
    TAPNGLayout layout_;
    TBitmap frame_;
    std::shared_ptr<const TColorConverter> colors_;
    bool colorsKnown_ = false;
};

} // namespace

std::unique_ptr<TAnimation> OpenAPNGAnimation(TPixelBlock&& file, int64_t cacheBytes) {
    TAPNGLayout layout;
    // The file is moved only after the layout passes, so on a null return the caller still owns
    // its bytes.
    if (!ReadAPNGLayout(file.data(), file.size(), layout) || layout.Frames.size() < 2) return nullptr;
    return std::make_unique<TAPNGAnimation>(std::move(file), std::move(layout), cacheBytes);
}

} // namespace zapic

namespace zapic {

int CountAPNGFrames(const uint8_t* data, size_t size) {
    try {
        TAPNGLayout layout;
        if (!ReadAPNGLayout(data, size, layout)) return 1;
        // A layout whose frames were all lost still counts as 1, and a still PNG also gives 1;
        // only an exception gives 0.
        return std::max<int>(1, int(layout.Frames.size()));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace zapic
