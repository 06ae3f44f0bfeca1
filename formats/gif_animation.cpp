/*
 * Wraps a decoded GIF as a composed animation. Each frame's facts are gathered once, at
 * construction: its area clipped to the logical screen, its delay, its disposal and its
 * transparent index. The loop count comes from the first looping extension found. The composing
 * base then calls DrawFrame to paint one frame's pixels onto its canvas. Loading from bytes
 * collects the codec's warnings as damage or notes, without duplicates, and GIFOfAnimation gives
 * writers the GIF behind an animation made here.
 */
#include "formats/gif_animation.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "platform/composed_animation.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {

// Stored codes 2 and 3 mean restore to background and restore to previous; 0, 1 and every other
// value leave the frame in place.
TFrameDisposal DisposalOf(int stored) {
    switch (stored) {
    case 2: return TFrameDisposal::fdBackground;
    case 3: return TFrameDisposal::fdPrevious;
    default: return TFrameDisposal::fdNone;
    }
}

// Warnings after which part of the picture is missing, as against notes about the blocks.
bool LosesPixels(std::string_view message) {
    // Compared by content through string_view, so any message whose text equals one of these marks
    // the picture damaged.
    for (const char* damage : {gifmsg::PrematureEnd, gifmsg::BitBufferUnderrun, gifmsg::CircularTableEntry,
                               gifmsg::InvalidData, gifmsg::FramesBeyondBudget})
        if (message == damage) return true;
    return false;
}

class TGIFAnimation final : public TComposedAnimation {
public:
    TGIFAnimation(std::unique_ptr<TGIFImage> gif, TPictureWarnings warnings)
        : gif_(std::move(gif)), warnings_(std::move(warnings)) {
        const TRect screen = Bounds(0, 0, Width(), Height());
        // Only the first NS loop extension, in frame order, sets the count; any later one is
        // ignored.
        loopCount_ = 1; // without a loop extension a GIF plays once
        bool loopSeen = false;
        for (int i = 0; i < gif_->FrameCount(); ++i) {
            const TGIFSubImage& frame = gif_->Frame(i);
            TAnimationFrame facts;
            // Clipping keeps DrawFrame inside the canvas; a frame lying wholly off the screen gets
            // an empty area.
            facts.Area = IntersectRects(frame.FrameBounds(), screen);
            if (const TGIFGraphicControlExtension* control = frame.ControlExtension()) {
                // The stored delay is in hundredths of a second, so 7 becomes 70 ms. A frame
                // without a control extension keeps the defaults of TAnimationFrame.
                facts.DelayMs = control->DelayTime() * 10;
                facts.StoredDisposal = control->DisposalMethod();
                facts.Disposal = DisposalOf(facts.StoredDisposal);
                if (control->TransparencyOn()) facts.TransparentIndex = control->TransparentIndex();
            }
            TGIFExtensionList& extensions = frame.ExtensionItems();
            for (int e = 0; e < extensions.ItemCount() && !loopSeen; ++e)
                if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.Extension(e))) {
                    loopSeen = true;
                    loopCount_ = loop->LoopCount;
                }
            frames_.push_back(facts);
        }
    }

    const char* FormatName() const override { return "GIF"; }
    int Width() const override { return gif_->Width(); }
    int Height() const override { return gif_->Height(); }
    int LoopCount() const override { return loopCount_; }
    int FrameCount() const override { return int(frames_.size()); }
    const TAnimationFrame& Frame(int index) const override { return frames_.at(size_t(index)); }
    TPictureWarnings Warnings() const override { return warnings_; }
    const TGIFImage& GIF() const { return *gif_; }

private:
    void DrawFrame(int index, TBitmap& canvas) override {
        TGIFSubImage& frame = gif_->Frame(index);
        const TAnimationFrame& facts = frames_[size_t(index)];
        // A frame with no pixels, or one clipped away entirely, draws nothing.
        if (frame.HasNoPixels() || facts.Area.IsEmpty()) return;
        // Every index's colour as a canvas pixel (0: the transparent index, drawn as nothing);
        // an index beyond the table takes its first entry, as the codec's own rendering does.
        uint32_t colours[256];
        const TGIFColorMap& map = frame.EffectiveColorMap();
        const int count = map.EntryCount();
        const uint8_t* rgb = map.Entries();
        for (int i = 0; i < 256; ++i) {
            const int entry = i < count ? i : 0;
            // A table with no entries makes every index opaque black.
            colours[i] = count > 0 ? 0xFF000000u | uint32_t(rgb[3 * entry]) << 16 | uint32_t(rgb[3 * entry + 1]) << 8 |
                                         uint32_t(rgb[3 * entry + 2])
                                   : 0xFF000000u;
        }
        // Every opaque colour carries alpha 0xFF and is never 0, so only the transparent index
        // becomes 0, which the inner loop skips, leaving the canvas pixel as it was.
        if (facts.TransparentIndex >= 0) colours[facts.TransparentIndex] = 0;
        // The clipped area's offset within the frame's own rows: a frame at left -5, clipped to
        // start at 0, is read from its column 5.
        const int left = facts.Area.Left - frame.Left(), top = facts.Area.Top - frame.Top();
        const int width = facts.Area.Width();
        for (int y = 0; y < facts.Area.Height(); ++y) {
            const uint8_t* in = frame.RowAt(top + y) + left;
            auto* out = reinterpret_cast<uint32_t*>(canvas.ScanLine(facts.Area.Top + y)) + facts.Area.Left;
            for (int x = 0; x < width; ++x) {
                const uint32_t c = colours[in[x]];
                if (c) out[x] = c;
            }
        }
    }

    std::unique_ptr<TGIFImage> gif_;
    TPictureWarnings warnings_;
    std::vector<TAnimationFrame> frames_;
    int loopCount_ = 1;
};

} // namespace

std::unique_ptr<TAnimation> GIFAnimation(std::unique_ptr<TGIFImage> gif) {
    return std::make_unique<TGIFAnimation>(std::move(gif), TPictureWarnings{});
}

std::unique_ptr<TAnimation> GIFAnimationOfBytes(const TPixelBlock& bytes) {
    auto gif = std::make_unique<TGIFImage>();
    TPictureWarnings warnings;
    // Warnings go into a list local to this call; the handler is cleared once loading returns.
    gif->OnWarningReport = [&warnings](TPersistent*, int, const std::string& message) {
        const TPictureWarning warning{LosesPixels(message) ? TWarningKind::Damaged : TWarningKind::Note, message};
        // The same kind and text reported again is kept only once.
        if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) warnings.push_back(warning);
    };
    TByteViewStream stream(bytes.data(), bytes.size());
    gif->LoadFromStream(stream);
    gif->OnWarningReport = nullptr;
    // A stream from which no frame could be read raises EInvalidGraphic instead of giving an empty
    // animation.
    if (gif->FrameCount() == 0) throw EInvalidGraphic(gifmsg::ImageEmpty);
    return std::make_unique<TGIFAnimation>(std::move(gif), std::move(warnings));
}

const TGIFImage* GIFOfAnimation(const TAnimation& animation) {
    auto* gif = dynamic_cast<const TGIFAnimation*>(&animation);
    return gif ? &gif->GIF() : nullptr;
}

std::unique_ptr<TAnimation> OpenGIFAnimation(TPixelBlock&& bytes) {
    std::unique_ptr<TAnimation> animation = GIFAnimationOfBytes(bytes);
    // A single-frame GIF gives null, so the caller opens it as a still; the bytes are only read,
    // never taken.
    return animation->FrameCount() > 1 ? std::move(animation) : nullptr;
}

} // namespace zapic
