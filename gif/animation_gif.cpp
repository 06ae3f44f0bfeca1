#include "gif/animation_gif.h"

#include <algorithm>

#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/import.h"
#include "platform/animation.h"
#include "platform/exceptions.h"

namespace zapic {

namespace {

constexpr int DisposeNone = 1, DisposeBackground = 2;

bool ClearAt(const uint8_t* pixel) { return pixel[3] < 128; }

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
    for (int y = 0; y < shown.Height(); ++y) {
        const uint8_t* s = shown.ScanLine(y);
        const uint8_t* n = next.ScanLine(y);
        for (int x = 0; x < shown.Width(); ++x)
            if (ClearAt(n + 4 * x) && !ClearAt(s + 4 * x)) return true;
    }
    return false;
}

uint16_t Hundredths(int ms) {
    if (ms <= 0) return 0;
    return uint16_t(std::clamp((ms + 5) / 10, 1, 0xFFFF));
}

} // namespace

void OptimizeGIF(TGIFImage& image, TSlimOptions options) {
    SlimImage(image, options, image.ReductionMethod, image.DitherMethod, image.ReductionDepth);
}

std::unique_ptr<TGIFImage> AnimationToGIF(TAnimation& animation, const TGIFWriteOptions& options) {
    const int w = animation.Width(), h = animation.Height(), count = animation.FrameCount();
    if (w > 0xFFFF || h > 0xFFFF) throw EOutOfResources("Picture too large for a GIF frame");
    auto image = std::make_unique<TGIFImage>();
    if (int64_t(w) * h * count > image->MaxLoadPixelBytes)
        throw EOutOfResources("Animation too large for a GIF (" + std::to_string(count) + " frames of " +
                              std::to_string(w) + " x " + std::to_string(h) + ")");
    image->ReductionMethod = uint8_t(options.Reduction);
    image->DitherMethod = uint8_t(options.Dither);
    image->ReductionDepth = std::clamp(options.Depth, 1, 8);
    image->ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(w);
    image->ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(h);

    // The canvas after the one being written, for its disposal; composed once each.
    TBitmap current = animation.Composed(0);
    for (int i = 0; i < count; ++i) {
        TBitmap next;
        if (i + 1 < count) next = animation.Composed(i + 1);
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        // A full octree leaves no entry for the transparent index.
        const int depth = image->ReductionDepth;
        if (options.Reduction == rdOctree && depth == 8 && AnyClear(current)) image->ReductionDepth = 7;
        ImportBitmap(*frame, current);
        image->ReductionDepth = depth;

        TGIFGraphicControlExtension* control = frame->ControlExtension();
        if (!control) {
            auto made = std::make_unique<TGIFGraphicControlExtension>(frame.get());
            control = made.get();
            frame->ExtensionItems().AddItem(std::move(made));
        }
        control->SetDelayTime(Hundredths(animation.Frame(i).DelayMs));
        control->SetDisposalMethod(i + 1 < count && Uncovers(current, next) ? DisposeBackground : DisposeNone);
        if (i == 0 && animation.LoopCount() != 1) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->LoopCount = uint16_t(std::min(animation.LoopCount(), 0xFFFF));
            frame->ExtensionItems().InsertItem(0, std::move(loop));
        }
        image->AddFrame(std::move(frame));
        current = std::move(next);
    }
    if (options.Optimize) OptimizeGIF(*image);
    return image;
}

std::unique_ptr<TGIFImage> StillToGIF(const TBitmap& picture, const TGIFWriteOptions& options) {
    auto image = std::make_unique<TGIFImage>();
    image->ReductionMethod = uint8_t(options.Reduction);
    image->DitherMethod = uint8_t(options.Dither);
    image->ReductionDepth = std::clamp(options.Depth, 1, 8);
    image->AddFrame(picture);
    if (options.Optimize) OptimizeGIF(*image);
    return image;
}

std::unique_ptr<TGIFImage> CopyGIFForWriting(const TGIFImage& source, const TGIFWriteOptions& options) {
    auto image = std::make_unique<TGIFImage>();
    image->Assign(source);
    if (options.Optimize) OptimizeGIF(*image);
    return image;
}

} // namespace zapic
