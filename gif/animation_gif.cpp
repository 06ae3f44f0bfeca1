/*
 * Builds GIF images ready for writing from a composed animation, a still bitmap or an existing
 * GIF, each optionally passed through OptimizeAnimation at the given lossy level. AnimationToGIF
 * composes each frame once and keeps the following canvas to choose the disposal. It imports each
 * canvas as a frame and gives its clear pixels a transparent index through KeepTransparency. It
 * then sets the delay and disposal, and on the first frame the loop extension. The helpers read
 * pixels as four bytes, with alpha in the fourth.
 */
#include "gif/animation_gif.h"

#include <algorithm>
#include <cstdlib>

#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/optimize.h"
#include "platform/animation.h"
#include "platform/exceptions.h"

namespace zapic {

namespace {

// GIF disposal method codes: 1 leaves the frame in place and 2 restores its area to the
// background.
constexpr int DisposeNone = 1, DisposeBackground = 2;

// Alpha below half counts as clear: 127 is clear and 128 is opaque.
bool ClearAt(const uint8_t* pixel) { return pixel[3] < 128; }

// Stops at the first clear pixel. Rows are indexed as four bytes per pixel.
bool AnyClear(const TBitmap& canvas) {
    for (int y = 0; y < canvas.Height(); ++y) {
        const uint8_t* p = canvas.ScanLine(y);
        for (int x = 0; x < canvas.Width(); ++x)
            if (ClearAt(p + 4 * x)) return true;
    }
    return false;
}

// Whether `next` is clear anywhere `shown` is not: then the frame shown must be taken away
// before the next one is drawn, for GIF draws over what stands.
bool Uncovers(const TBitmap& shown, const TBitmap& next) {
    // Walks the size of `shown` and reads `next` at the same offsets.
    for (int y = 0; y < shown.Height(); ++y) {
        const uint8_t* s = shown.ScanLine(y);
        const uint8_t* n = next.ScanLine(y);
        for (int x = 0; x < shown.Width(); ++x)
            if (ClearAt(n + 4 * x) && !ClearAt(s + 4 * x)) return true;
    }
    return false;
}

// Clear pixels of the picture (less than half opaque) take a transparent index even when the
// reduction filled all 256 entries: an entry that no opaque pixel uses, or else the least used
// one, whose pixels move to the entry nearest its colour.
void KeepTransparency(TGIFSubImage& frame, const TBitmap& picture) {
    // Nothing to do if the frame already has a transparent index, the picture has no alpha, or
    // there are no pixels.
    if (frame.IsTransparent() || !picture.HasAlpha() || frame.HasNoPixels()) return;
    // Pixel indices are matched to picture pixels one to one, so the sizes must agree.
    if (picture.Width() != frame.Width() || picture.Height() != frame.Height()) return;
    TGIFColorMap& map = frame.LocalMap();
    const int n = map.EntryCount();
    if (n == 0) return;
    const int w = frame.Width(), h = frame.Height();
    // Counts only opaque pixels per index. An entry used by clear pixels alone therefore counts as
    // free.
    uint32_t use[256] = {};
    bool anyClear = false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = picture.ScanLine(y);
        const uint8_t* px = frame.Pixels() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (ClearAt(in + 4 * x))
                anyClear = true;
            else
                ++use[px[x]];
        }
    }
    if (!anyClear) return;
    int t = -1;
    for (int i = 0; i < n && t < 0; ++i)
        if (use[i] == 0) t = i;
    // With no free entry and room left, black is appended, and its index becomes the transparent
    // one.
    if (t < 0 && n < TGIFColorMap::MaxColors) t = map.AppendColor(clBlack);
    if (t < 0) {
        // The least used entry is taken, with ties going to the lowest index.
        t = int(std::min_element(use, use + n) - use);
        const uint8_t* e = map.Entries();
        // Starts `nearest` at an index other than t. Distance is the sum of absolute RGB
        // differences: (10,20,30) against (12,18,30) gives 4.
        int nearest = t == 0 ? 1 : 0, best = 1 << 30;
        for (int i = 0; i < n; ++i) {
            if (i == t) continue;
            int d = 0;
            for (int k = 0; k < 3; ++k) d += std::abs(int(e[i * 3 + k]) - int(e[t * 3 + k]));
            if (d < best) best = d, nearest = i;
        }
        uint8_t* px = frame.Pixels();
        // Clear pixels remapped here are overwritten with t in the next loop.
        for (uint32_t k = 0; k < frame.PixelBytes(); ++k)
            if (px[k] == t) px[k] = uint8_t(nearest);
    }
    // This runs after the remap, so t now marks clear pixels only.
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = picture.ScanLine(y);
        uint8_t* px = frame.Pixels() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            if (ClearAt(in + 4 * x)) px[x] = uint8_t(t);
    }
    TGIFGraphicControlExtension* control = frame.ControlExtension();
    // The transparent index lives in the graphic control extension, so one is added if the frame
    // has none.
    if (!control) {
        auto made = std::make_unique<TGIFGraphicControlExtension>(&frame);
        control = made.get();
        frame.ExtensionItems().AddItem(std::move(made));
    }
    control->SetTransparencyOn(true);
    control->ControlBlock.TransparentColorIndex = uint8_t(t);
    // The pixels and transparency have changed, so the cached bitmap and mask are dropped to be
    // rebuilt.
    frame.DiscardBitmap();
    frame.DiscardMask();
}

uint16_t Hundredths(int ms) {
    // Converts milliseconds to GIF hundredths, rounding to nearest: 14 ms gives 1, 15 ms gives 2.
    // Any positive delay is at least 1, and the result is capped at 65535.
    if (ms <= 0) return 0;
    return uint16_t(std::clamp((ms + 5) / 10, 1, 0xFFFF));
}

} // namespace

void OptimizeGIF(TGIFImage& image, int lossy) {
    TOptimizeOptions options;
    options.Lossy = lossy;
    OptimizeAnimation(image, options);
}

std::unique_ptr<TGIFImage> AnimationToGIF(TAnimation& animation, const TGIFWriteOptions& options) {
    const int w = animation.Width(), h = animation.Height(), count = animation.FrameCount();
    // GIF screen and frame sizes are 16-bit.
    if (w > 0xFFFF || h > 0xFFFF) throw EOutOfResources("Picture too large for a GIF frame");
    auto image = std::make_unique<TGIFImage>();
    // The product is widened to 64 bits so that, for example, 100 frames of 1000 x 1000 (10^8)
    // cannot overflow int.
    if (int64_t(w) * h * count > image->MaxLoadPixelBytes)
        throw EOutOfResources("Animation too large for a GIF (" + std::to_string(count) + " frames of " +
                              std::to_string(w) + " x " + std::to_string(h) + ")");
    image->ReductionMethod = uint8_t(options.Reduction);
    image->DitherMethod = uint8_t(options.Dither);
    // GIF tables hold at most 256 colours, so depth is 1 to 8 bits.
    image->ReductionDepth = std::clamp(options.Depth, 1, 8);
    image->ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(w);
    image->ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(h);

    // The canvas after the one being written, for its disposal; composed once each.
    TBitmap current = animation.Composed(0);
    for (int i = 0; i < count; ++i) {
        TBitmap next;
        // For the last frame `next` stays empty, and Uncovers is not called on it.
        if (i + 1 < count) next = animation.Composed(i + 1);
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        frame->ImportBitmap(current);
        if (AnyClear(current)) KeepTransparency(*frame, current);

        TGIFGraphicControlExtension* control = frame->ControlExtension();
        if (!control) {
            auto made = std::make_unique<TGIFGraphicControlExtension>(frame.get());
            control = made.get();
            frame->ExtensionItems().AddItem(std::move(made));
        }
        control->SetDelayTime(Hundredths(animation.Frame(i).DelayMs));
        // Background disposal is used only when the next canvas is clear somewhere this one is
        // opaque; otherwise the frame stays and the next draws over it.
        control->SetDisposalMethod(i + 1 < count && Uncovers(current, next) ? DisposeBackground : DisposeNone);
        // The loop extension goes first among the first frame's extensions, with its count capped
        // to 16 bits.
        if (i == 0 && animation.LoopCount() != 1) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->LoopCount = uint16_t(std::min(animation.LoopCount(), 0xFFFF));
            frame->ExtensionItems().InsertItem(0, std::move(loop));
        }
        image->AddFrame(std::move(frame));
        current = std::move(next);
    }
    // Optimisation runs once all frames and their extensions exist.
    if (options.Optimize) OptimizeGIF(*image, options.Lossy);
    return image;
}

std::unique_ptr<TGIFImage> StillToGIF(const TBitmap& picture, const TGIFWriteOptions& options) {
    auto image = std::make_unique<TGIFImage>();
    image->ReductionMethod = uint8_t(options.Reduction);
    image->DitherMethod = uint8_t(options.Dither);
    image->ReductionDepth = std::clamp(options.Depth, 1, 8);
    image->AddFrame(picture);
    // Transparency is set only when AddFrame produced exactly one frame.
    if (image->FrameCount() == 1) KeepTransparency(image->Frame(0), picture);
    if (options.Optimize) OptimizeGIF(*image, options.Lossy);
    return image;
}

std::unique_ptr<TGIFImage> CopyGIFForWriting(const TGIFImage& source, const TGIFWriteOptions& options) {
    auto image = std::make_unique<TGIFImage>();
    // Optimisation acts on the copy, and the const source is not changed.
    image->Assign(source);
    if (options.Optimize) OptimizeGIF(*image, options.Lossy);
    return image;
}

} // namespace zapic
