// Drawing a rendered frame onto a canvas: placed in a rectangle that stands for the logical
// screen, or tiled at its own size; opaque, or through its transparency mask.
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_render.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace zapic {

TRect TGIFSubImage::FrameRectIn(const TRect& target) const {
    const int screenWidth = ownerImage_ ? ownerImage_->Width() : Width();
    const int screenHeight = ownerImage_ ? ownerImage_->Height() : Height();
    const int targetWidth = target.Right - target.Left, targetHeight = target.Bottom - target.Top;
    TRect r;
    r.Left = target.Left + MulDiv(Left(), targetWidth, screenWidth);
    r.Top = target.Top + MulDiv(Top(), targetHeight, screenHeight);
    r.Right = target.Left + MulDiv(Left() + Width(), targetWidth, screenWidth);
    r.Bottom = target.Top + MulDiv(Top() + Height(), targetHeight, screenHeight);
    return r;
}

void TGIFSubImage::PaintFrame(TCanvas& canvas, const TRect& target, bool transparent, bool tiled) {
    TBitmap* bitmap = RenderedBitmap();
    if (!bitmap) return;
    const bool masked = transparent && isTransparent_ && MaskAvailable();
    // MaskAvailable may have rendered the frame again.
    bitmap = renderedBitmap_.get();
    if (!bitmap) return;
    const TRect source = Rect(0, 0, Width(), Height());
    auto paint = [&](const TRect& dest) {
        if (masked)
            canvas.MaskedStretchCopy(dest, *bitmap, source, *transparencyMask_);
        else
            canvas.StretchDraw(dest, *bitmap);
    };
    if (!tiled) {
        paint(FrameRectIn(target));
    } else {
        const int stepX = ownerImage_ ? ownerImage_->Width() : Width();
        const int stepY = ownerImage_ ? ownerImage_->Height() : Height();
        if (stepX <= 0 || stepY <= 0) return;
        for (int x = target.Left + Left(); x < target.Right; x += stepX)
            for (int y = target.Top + Top(); y < target.Bottom; y += stepY)
                paint(Bounds(x, y, Width(), Height()));
    }
    if (masked) canvas.Bitmap().NotifyChanged();
}

} // namespace zapic
