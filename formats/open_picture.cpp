#include "formats/open_picture.h"

#include <algorithm>

#include "formats/gif_animation.h"
#include "platform/bitmap.h"
#include "platform/deferred_decode.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/raster_image.h"
#include "platform/stream.h"

namespace zapic {

namespace {

void CheckWanted(const std::atomic<bool>* cancelled) {
    if (cancelled && cancelled->load()) throw EAbort("picture no longer wanted");
}

// A bitmap with alpha in which every pixel is opaque is kept without it: the windows paint and
// save such a picture without compositing it over anything.
void DropOpaqueAlpha(TBitmap& bitmap) {
    if (bitmap.PixelFormat() != TPixelFormat::pf32bit || HasTranslucentPixels(bitmap)) return;
    bitmap.SetAlphaFormat(TAlphaFormat::afIgnored);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
}

void TakeStill(TOpenedPicture& opened, std::unique_ptr<TGraphic> still) {
    opened.Width = still->Width();
    opened.Height = still->Height();
    opened.Still = std::move(still);
}

std::unique_ptr<TBitmap> FirstFrame(TAnimation& animation) {
    auto still = std::make_unique<TBitmap>(animation.Composed(0));
    DropOpaqueAlpha(*still);
    return still;
}

// A JPEG decoded now, into the spare bitmap when there is one.
std::unique_ptr<TBitmap> DecodeNow(const TDeferredDecode& deferred, TOpenOptions& options) {
    if (options.MaxStillBytes > 0 && DIBRowBytes(deferred.Width(), 24) * deferred.Height() > options.MaxStillBytes)
        throw EOutOfResources("The picture is larger than the memory allowed for it");
    std::unique_ptr<TBitmap> bitmap =
        options.Spare && *options.Spare ? std::move(*options.Spare) : std::make_unique<TBitmap>();
    try {
        deferred.DecodeInto(*bitmap, [&](int rows) {
            CheckWanted(options.Cancelled);
            if (options.RowsDone) options.RowsDone(*bitmap, rows);
        });
    } catch (...) {
        // Whoever followed the rows may still be reading them.
        if (options.Spare) *options.Spare = std::move(bitmap);
        throw;
    }
    return bitmap;
}

// The still of a format without an animation to play, by what its graphic can do.
void OpenStill(TOpenedPicture& opened, const TFileFormat& format, TPixelBlock bytes, TOpenOptions& options) {
    if (format.openAnimation == OpenGIFAnimation) {
        // A GIF's still is its first frame composed as playing composes it, transparency kept.
        std::unique_ptr<TAnimation> frames = GIFAnimationOfBytes(bytes);
        opened.Warnings = frames->Warnings();
        TakeStill(opened, FirstFrame(*frames));
        return;
    }
    std::unique_ptr<TGraphic> graphic = format.create();
    graphic->LoadFromBlock(std::move(bytes));
    CheckWanted(options.Cancelled);
    if (const TDeferredDecode* deferred = graphic->DeferredDecode()) {
        const int64_t pixels = int64_t(deferred->Width()) * deferred->Height();
        if (options.DeferDecodeFromPixels > 0 && pixels >= options.DeferDecodeFromPixels) {
            TakeStill(opened, std::move(graphic));
            return;
        }
        std::unique_ptr<TBitmap> bitmap = DecodeNow(*deferred, options);
        opened.Warnings = graphic->Warnings();
        TakeStill(opened, std::move(bitmap));
        return;
    }
    opened.Warnings = graphic->Warnings();
    if (graphic->ScalableDrawing() || graphic->AsBitmap()) {
        TakeStill(opened, std::move(graphic));
    } else if (auto* raster = dynamic_cast<TRasterImage*>(graphic.get())) {
        TakeStill(opened, std::make_unique<TBitmap>(raster->TakeBitmap()));
    } else {
        // Icons and the like: their picture as a bitmap, alpha kept.
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->Assign(*graphic);
        TakeStill(opened, std::move(bitmap));
    }
}

} // namespace

TOpenedPicture OpenPicture(const std::string& path, TOpenOptions options) {
    return OpenPictureBytes(ReadFileBlock(path, MaxPictureFileBytes), path, std::move(options));
}

TOpenedPicture OpenPictureBytes(TPixelBlock bytes, const std::string& name, TOpenOptions options) {
    const TFileFormat format = TPicture::FormatForContent(name, bytes.data(), bytes.size());
    TOpenedPicture opened;
    opened.Format = format.description;
    if (format.countFrames) opened.FrameCount = std::max(1, format.countFrames(bytes.data(), bytes.size()));
    if (opened.FrameCount > 1 && options.PlayAnimations && format.openAnimation) {
        opened.Animated = true;
        if (options.CountAnimationsOnly) {
            opened.Bytes = std::move(bytes);
            return opened;
        }
        std::unique_ptr<TAnimation> animation;
        try {
            animation = format.openAnimation(std::move(bytes));
        } catch (const std::exception&) {
            // The opener keeps the bytes when it fails before taking them: the still decoder
            // then says what is wrong with the file, or shows what it can.
            if (bytes.empty()) throw;
        }
        if (animation) {
            opened.Warnings = animation->Warnings();
            opened.FrameCount = animation->FrameCount();
            TakeStill(opened, FirstFrame(*animation));
            opened.Animation = std::move(animation);
            return opened;
        }
        opened.Animated = false;
    }
    OpenStill(opened, format, std::move(bytes), options);
    return opened;
}

TOpenedPicture OpenedBitmap(std::unique_ptr<TBitmap> bitmap) {
    TOpenedPicture opened;
    TakeStill(opened, std::move(bitmap));
    return opened;
}

} // namespace zapic
