// The still picture of a whole GIF: frame 0 on a bitmap of the logical screen.
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace zapic {

// OnChange calls Changed, so any change to the screen bitmap marks the whole image as changed.
std::unique_ptr<TBitmap> TGIFImage::NewScreenBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->OnChange = [this](void*) { Changed(); };
    return bitmap;
}

// Returns the cached screen bitmap, or null when there are no frames. The new bitmap is stored
// before it is filled and dropped again if filling throws, so a failed composition leaves no cache
// behind.
TBitmap* TGIFImage::ComposeScreenBitmap() {
    if (FrameCount() == 0) return nullptr;
    if (screenBitmap_) return screenBitmap_.get();
    TGIFSubImage& first = Frame(0);
    auto bitmap = NewScreenBitmap();
    TBitmap* screen = bitmap.get();
    screenBitmap_ = std::move(bitmap);
    try {
        // When frame 0 covers the logical screen exactly, its rendered bitmap is copied as it is.
        // Otherwise a screen-sized bitmap with the image palette gets frame 0 painted at its own
        // position.
        if (first.Width() == Width() && first.Height() == Height()) {
            if (TBitmap* rendered = first.RenderedBitmap()) screen->Assign(*rendered);
            return screen;
        }
        TPaletteHandle palette = CopyPalette(Palette());
        screen->SetPalette(palette.get());
        screen->SetHeight(Height());
        screen->SetWidth(Width());
        // The clip rectangle of a bitmap this size matches the screen, so FrameRectIn places the
        // frame one to one at its Left and Top, with no mask.
        first.PaintFrame(screen->Canvas(), screen->Canvas().ClipRect(), false, false);
    } catch (...) {
        screenBitmap_.reset();
        throw;
    }
    return screen;
}

// Gives a screen-sized bitmap with the image palette and nothing drawn on it, unless a screen
// bitmap is already cached, in which case that one is returned.
TBitmap* TGIFImage::BlankScreenBitmap() {
    if (screenBitmap_) return screenBitmap_.get();
    auto bitmap = NewScreenBitmap();
    TPaletteHandle palette = CopyPalette(Palette());
    bitmap->SetPalette(palette.get());
    bitmap->SetHeight(Height());
    bitmap->SetWidth(Width());
    screenBitmap_ = std::move(bitmap);
    return screenBitmap_.get();
}

bool TGIFImage::AssignTo(TPersistent& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (!bitmap) return TGraphic::AssignTo(destination);
    // The const_cast is there because composing fills the image's cached screen bitmap.
    TBitmap* screen = const_cast<TGIFImage*>(this)->ComposeScreenBitmap();
    if (screen)
        bitmap->Assign(*screen);
    else
        bitmap->Clear();
    return true;
}

} // namespace zapic
