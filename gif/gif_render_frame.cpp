// Rendering a frame's palette indices into an 8-bit bitmap, plainly or dithered onto the
// 216-colour cube, building the transparency mask on the way.
#include <array>
#include <cstring>

#include "gif/color_lookup.h"
#include "gif/dib.h"
#include "gif/dither.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_render.h"
#include "platform/exceptions.h"

namespace zapic {

namespace {

// Frames with more pixels than this get a bitmap first set to pf1bit in NewFrameBitmap; for
// example 800×700 = 560000 qualifies, while 700×700 = 490000 does not.
constexpr int LargeFramePixels = 500000;
// Row reports only on rows 0, 32, 64 and so on; with height 100, row 32 reports MulDiv(32, 100,
// 100) = 32 percent.
constexpr int ProgressRowStep = 32;

std::unique_ptr<TBitmap> NewFrameBitmap(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    // The product is taken in 64 bits so that large dimensions cannot overflow int before the
    // comparison.
    if (int64_t(width) * height > LargeFramePixels) bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    return bitmap;
}

// Reports "Rendering..." progress for the frame; no owner, no progress.
struct TRenderProgress {
    TGIFImage* image;
    TGIFSubImage* frame;
    // The palette-modified flag is passed only with the ending stage, and nothing is reported when
    // the frame has no owning image.
    void Report(TProgressStage stage, int percent) const {
        if (image)
            image->ReportProgress(frame, stage, uint8_t(percent),
                                  stage == TProgressStage::psEnding && image->PaletteModified(),
                                  gifmsg::Rendering);
    }
    void Row(int row, int height) const {
        if (row % ProgressRowStep == 0) Report(TProgressStage::psRunning, MulDiv(row, 100, height));
    }
};

} // namespace

// Returns the cached bitmap when there is one, and null for a frame with no pixels; otherwise
// renders, caches and returns it. An EAbort while rendering gives null with no cache, and any
// other exception is rethrown after the ending report.
TBitmap* TGIFSubImage::RenderedBitmap() {
    if (renderedBitmap_ || HasNoPixels()) return renderedBitmap_.get();
    const TRenderProgress progress{ownerImage_, this};
    // The ending notification is sent on every road; an EAbort from it keeps what was built.
    auto finish = [&](int percent) {
        try {
            progress.Report(TProgressStage::psEnding, percent);
            // The owner is told of the change only when its palette was modified during rendering.
            if (ownerImage_ && ownerImage_->PaletteModified()) ownerImage_->NotifyChanged(this);
        } catch (const EAbort&) {
        }
    };
    try {
        progress.Report(TProgressStage::psStarting, 0);
        // A frame without an owner is always rendered plainly, because only the owner can ask for
        // dithering.
        renderedBitmap_ = ownerImage_ && ownerImage_->ShouldDither() ? RenderDithered() : RenderPlain();
    } catch (const EAbort&) {
        renderedBitmap_.reset();
        // The ending report is still sent, at 0 percent, so that every starting report gets its
        // matching end even when rendering fails.
        finish(0);
        return nullptr;
    } catch (...) {
        renderedBitmap_.reset();
        finish(0);
        throw;
    }
    finish(100);
    return renderedBitmap_.get();
}

// Copies each row of palette indices unchanged into an 8-bit bitmap that uses the frame palette,
// building the transparency mask during the same pass.
std::unique_ptr<TBitmap> TGIFSubImage::RenderPlain() {
    const int width = Width(), height = Height();
    auto bitmap = NewFrameBitmap(width, height);
    {
        TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, FramePalette());
        // The mask is built only on a render where it is pending, the frame is transparent, a
        // control extension supplies the index and no mask exists yet. maskPending_ is cleared in
        // every case, so later renders do not build it again.
        const bool building = maskPending_ && isTransparent_ && controlExtension_ && !transparencyMask_;
        maskPending_ = false;
        std::unique_ptr<TTransparencyMaskBuilder> mask;
        uint8_t t = 0;
        if (building) {
            t = controlExtension_->TransparentIndex();
            mask = std::make_unique<TTransparencyMaskBuilder>(width, height);
        }
        const TRenderProgress progress{ownerImage_, this};
        const uint8_t* source = pixels_.get();
        // pixels_ holds the rows one after another with a stride of width bytes, so source moves
        // by width on each row.
        for (int r = 0; r < height; ++r, source += width) {
            progress.Row(r, height);
            std::memcpy(writer.RowBits(r), source, size_t(width));
            if (mask) mask->MarkRow(r, source, t);
        }
        // The mask is kept only when at least one pixel was transparent; otherwise
        // transparencyMask_ stays null and MaskAvailable reports false.
        if (mask && mask->AnyMarked()) transparencyMask_ = mask->MakeBitmap();
    }
    return bitmap;
}

// Expands each palette index to blue, green and red, then Floyd-Steinberg dithers each row onto
// the colour cube of TNetscapeColorLookup, writing the mask as RenderPlain does.
std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() {
    const int width = Width(), height = Height();
    auto bitmap = NewFrameBitmap(width, height);
    {
        TNetscapeColorLookup lookup;
        TFloydSteinbergDitherer ditherer(width, lookup);
        TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, FramePalette());

        // Blue, green, red per index; entries the map lacks (an empty map, indices beyond its
        // count) stay black, so no pixel reads outside the table.
        std::array<uint8_t, 256 * 3> bgrOf{};
        const TGIFColorMap& map = EffectiveColorMap();
        const uint8_t* rgb = map.Entries();
        // Reads at most 256 entries, and never more than the map holds.
        for (int i = 0; i < map.EntryCount() && i < 256; ++i) {
            // The map stores red, green, blue; the table stores them reversed, as blue, green,
            // red.
            bgrOf[size_t(i) * 3 + 0] = rgb[i * 3 + 2];
            bgrOf[size_t(i) * 3 + 1] = rgb[i * 3 + 1];
            bgrOf[size_t(i) * 3 + 2] = rgb[i * 3 + 0];
        }

        const bool building = maskPending_ && isTransparent_ && controlExtension_ && !transparencyMask_;
        maskPending_ = false;
        std::unique_ptr<TTransparencyMaskBuilder> mask;
        uint8_t t = 0, fill = 0;
        std::vector<uint8_t> skip;
        if (building) {
            t = controlExtension_->TransparentIndex();
            mask = std::make_unique<TTransparencyMaskBuilder>(width, height);
            TLookupColor unused;
            const uint8_t* c = &bgrOf[size_t(t) * 3];
            // Lookup takes red, green, blue, so the stored blue-green-red triple is passed in
            // reverse; fill is the cube entry nearest to the transparent index's colour.
            fill = TNetscapeColorLookup::Lookup(c[2], c[1], c[0], unused);
            skip.resize(size_t(width));
        }

        std::vector<uint8_t> bgr(size_t(width) * 3);
        const TRenderProgress progress{ownerImage_, this};
        const uint8_t* source = pixels_.get();
        for (int r = 0; r < height; ++r, source += width) {
            progress.Row(r, height);
            uint8_t* out = writer.RowBits(r);
            uint8_t* p = bgr.data();
            // Builds the row's blue-green-red input for the ditherer, three bytes per pixel.
            for (int x = 0; x < width; ++x, p += 3) std::memcpy(p, &bgrOf[size_t(source[x]) * 3], 3);
            const uint8_t* skipRow = nullptr;
            if (mask) {
                // Transparent pixels keep the fill and spread no error.
                std::memset(out, fill, size_t(width));
                // skipRow is set only when this row holds a transparent pixel; otherwise it stays
                // null and the ditherer treats the whole row.
                if (mask->MarkRow(r, source, t)) {
                    for (int x = 0; x < width; ++x) skip[size_t(x)] = source[x] == t;
                    skipRow = skip.data();
                }
            }
            ditherer.DitherRow(bgr.data(), out, skipRow);
        }
        if (mask && mask->AnyMarked()) transparencyMask_ = mask->MakeBitmap();
    }
    return bitmap;
}

// The mask is made only during a render, so while it is still pending the cached bitmap is
// discarded and the frame is rendered again to build it.
bool TGIFSubImage::MaskAvailable() {
    if (maskPending_ && isTransparent_) {
        DiscardBitmap();
        RenderedBitmap();
    }
    return transparencyMask_ != nullptr;
}

// A bitmap destination gets a copy of the rendered frame, or is cleared when nothing could be
// rendered (no pixels, or an aborted render). Every other destination goes to TGIFItem.
bool TGIFSubImage::AssignTo(TPersistent& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (!bitmap) return TGIFItem::AssignTo(destination);
    // The const_cast is there because rendering fills the frame's cached bitmap and mask.
    TBitmap* rendered = const_cast<TGIFSubImage*>(this)->RenderedBitmap();
    if (rendered)
        bitmap->Assign(*rendered);
    else
        bitmap->Clear();
    return true;
}

} // namespace zapic
