// Importing a picture into a frame: TGIFSubImage::ImportBitmap, ImportGraphic and
// ApplyMaskTransparency.
#include <cstring>
#include <memory>

#include "gif/compact.h"
#include "gif/dib.h"
#include "gif/gif_exception.h"
#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/reduce.h"
#include "platform/bitmap.h"
#include "platform/icon.h"
#include "platform/picture.h"

namespace zapic {

namespace {

// Reports a frame's conversion progress to its owning image, if there is one. Construction reports
// the start at 0 percent, Row reports as rows go by, and destruction reports the end: 100 percent
// on a normal exit, 0 when an exception is unwinding the scope.
class TConvertProgress {
public:
    explicit TConvertProgress(TGIFSubImage& frame) : frame_(frame), image_(frame.OwnerImage()) {
        Report(TProgressStage::psStarting, 0);
    }
    // The end is reported at 0 percent when more exceptions are in flight now than when the object
    // was made, which means this scope is being left by a throw.
    ~TConvertProgress() { Report(TProgressStage::psEnding, std::uncaught_exceptions() > uncaught_ ? 0 : 100); }
    void Row(int row, int height) {
        // Reports only on rows 0, 32, 64 and so on. The 64-bit product keeps row*100 from
        // overflowing, so row 64 of a 200-row frame gives 32 percent. A zero height reports
        // nothing and avoids dividing by zero.
        if (row % 32 == 0 && height > 0) Report(TProgressStage::psRunning, uint8_t(int64_t(row) * 100 / height));
    }

private:
    void Report(TProgressStage stage, uint8_t percent) {
        if (image_) image_->ReportProgress(&frame_, stage, percent, false, gifmsg::Converting);
    }
    TGIFSubImage& frame_;
    TGIFImage* image_;
    int uncaught_ = std::uncaught_exceptions();
};

// The local map takes the bitmap's palette, so the indices copied into the frame afterwards refer
// to that palette.
void TakeBitmapColors(TGIFSubImage& frame, const TBitmap& bitmap) {
    frame.LocalMap().TakePaletteHandle(bitmap.Palette());
}

// Recent colours first, so that runs of one colour and small patterns never reach the map.
void ImportTrueColor(TGIFSubImage& frame, TDIBReader& reader, TConvertProgress& progress) {
    // Eight slots pair a packed colour with its map index. An index of -1 marks a slot that has
    // not been filled yet.
    struct Entry {
        uint32_t color;
        int index;
    } cache[8];
    for (Entry& e : cache) e = Entry{0xFFFFFFFF, -1};
    int cursor = 0;
    TGIFColorMap& map = frame.LocalMap();
    const int w = frame.Width(), h = frame.Height();
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = reader.RowBits(y);
        uint8_t* dst = frame.RowAt(y);
        for (int x = 0; x < w; ++x, src += 3) {
            // Packs the pixel's three bytes into one colour value, with the third byte lowest and
            // the first byte highest.
            const uint32_t color = uint32_t(src[2]) | uint32_t(src[1]) << 8 | uint32_t(src[0]) << 16;
            int found = -1;
            // Walks back from the cursor, wrapping from slot 0 to slot 7 through (at + 7) & 7. An
            // empty slot ends the walk because slots fill forward from slot 1, so slot 0 stays
            // empty until they wrap.
            for (int k = 0, at = cursor; k < 8; ++k, at = (at + 7) & 7) {
                if (cache[at].index < 0) break;
                if (cache[at].color == color) {
                    found = cache[at].index;
                    // A hit makes that slot the cursor, so the next pixel checks it first.
                    cursor = at;
                    break;
                }
            }
            if (found < 0) {
                // A miss takes the index from the map and stores the pair in the slot after the
                // cursor, replacing whatever that slot held.
                found = map.AppendColorOnce(TColor(color));
                cursor = (cursor + 1) & 7;
                cache[cursor] = Entry{color, found};
            }
            dst[x] = uint8_t(found);
        }
        progress.Row(y, h);
    }
}

// Turns a graphic into a bitmap in one of two ways: drawing it onto a 24-bit bitmap of its size,
// or assigning it. If the first way raises an Exception, the other is tried, and an exception from
// that second try propagates.
std::unique_ptr<TBitmap> BitmapOfGraphic(const TGraphic& graphic, bool drawFirst) {
    auto draw = [&] {
        auto bitmap = std::make_unique<TBitmap>(graphic.Width(), graphic.Height(), TPixelFormat::pf24bit);
        bitmap->Canvas().Draw(0, 0, graphic);
        return bitmap;
    };
    auto assign = [&] {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->Assign(graphic);
        return bitmap;
    };
    try {
        return drawFirst ? draw() : assign();
    } catch (const Exception&) {
        return drawFirst ? assign() : draw();
    }
}

} // namespace

void TGIFSubImage::ApplyMaskTransparency(const TBitmap& mask) {
    TGIFSubImage& frame = *this;
    TGIFColorMap& map = frame.LocalMap();
    Compact(map);
    if (map.EntryCount() == 0 || map.EntryCount() >= TGIFColorMap::MaxColors) return;
    // The new black entry comes after the compacted colours. Only the overlap of frame and mask is
    // examined, so mask pixels outside the frame have no effect.
    const int t = map.AppendColor(clBlack);
    const int w = std::min(frame.Width(), mask.Width()), h = std::min(frame.Height(), mask.Height());
    const bool bits = mask.PixelFormat() == TPixelFormat::pf1bit;
    // A mask that is not 1-bit is converted to 24 bits on a copy, and a pixel counts as set when
    // any channel is nonzero. A 1-bit mask is read directly with the most significant bit first,
    // so x = 10 reads bit 5 of byte 1.
    TBitmap wide(mask);
    if (!bits) wide.SetPixelFormat(TPixelFormat::pf24bit);
    bool changed = false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = bits ? mask.ScanLine(y) : wide.ScanLine(y);
        uint8_t* row = frame.RowAt(y);
        for (int x = 0; x < w; ++x) {
            const bool set = bits ? (m[x >> 3] >> (7 - (x & 7))) & 1 : (m[x * 3] | m[x * 3 + 1] | m[x * 3 + 2]) != 0;
            if (set) {
                row[x] = uint8_t(t);
                changed = true;
            }
        }
    }
    // When no pixel was masked, the added entry is removed again, leaving the map as compaction
    // made it.
    if (!changed) {
        map.RemoveColorAt(t);
        return;
    }
    // A new graphic control extension switches transparency on for index t. The cached bitmap and
    // mask are then discarded so that the next render shows the changed pixels.
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    control->SetTransparencyOn(true);
    control->ControlBlock.TransparentColorIndex = uint8_t(t);
    frame.ExtensionItems().AddItem(std::move(control));
    frame.DiscardBitmap();
    frame.DiscardMask();
}

void TGIFSubImage::ImportBitmap(const TBitmap& bitmap) {
    TGIFSubImage& frame = *this;
    frame.Reset();
    if (bitmap.Empty()) return;
    // Descriptor sizes are 16-bit fields, so larger sides raise FrameTooLarge. Reposition keeps
    // whatever Left and Top the frame has after Reset.
    if (bitmap.Width() > 0xFFFF || bitmap.Height() > 0xFFFF) FailGIF(gifmsg::FrameTooLarge);
    frame.Reposition(frame.Left(), frame.Top(), bitmap.Width(), bitmap.Height());

    std::unique_ptr<TBitmap> rendered;
    TPixelFormat f = bitmap.PixelFormat();
    // 1-, 4- and 8-bit bitmaps are copied as they are. Any other format is reduced using the
    // owner's reduction method, dither and depth; without an owner, a 216-colour cube at depth 8
    // with dither mode 0 is used.
    if (f == TPixelFormat::pf1bit || f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit) {
        rendered = std::make_unique<TBitmap>(bitmap);
    } else {
        TGIFImage* image = frame.OwnerImage();
        TBitmap source(bitmap);
        rendered = ReduceBitmap(source, image ? TColorReduction(image->ReductionMethod) : rdCube216,
                                TDitherMode(image ? image->DitherMethod : 0), image ? image->ReductionDepth : 8, nullptr);
        f = rendered->PixelFormat();
    }
    frame.AllocatePixels();
    {
        TConvertProgress progress(frame);
        // A format that is still not paletted after reduction is read as 24-bit and goes through
        // ImportTrueColor, which builds the local map from the colours it meets.
        if (f != TPixelFormat::pf1bit && f != TPixelFormat::pf4bit && f != TPixelFormat::pf8bit)
            f = TPixelFormat::pf24bit;
        TDIBReader reader(*rendered, f);
        const int w = frame.Width(), h = frame.Height();
        if (f == TPixelFormat::pf24bit) {
            ImportTrueColor(frame, reader, progress);
        } else {
            TakeBitmapColors(frame, *rendered);
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = reader.RowBits(y);
                uint8_t* dst = frame.RowAt(y);
                // 8-bit rows are copied as they are. 4-bit rows hold two pixels per byte, high
                // nibble first, so x = 5 takes the low nibble of byte 2. 1-bit rows are read from
                // the most significant bit down.
                if (f == TPixelFormat::pf8bit) {
                    std::memcpy(dst, src, size_t(w));
                } else if (f == TPixelFormat::pf4bit) {
                    for (int x = 0; x < w; ++x) dst[x] = uint8_t(x & 1 ? src[x >> 1] & 15 : src[x >> 1] >> 4);
                } else {
                    for (int x = 0; x < w; ++x) dst[x] = uint8_t((src[x >> 3] >> (7 - (x & 7))) & 1);
                }
                progress.Row(y, h);
            }
        }
    }
    // Transparency is applied after the pixels are filled. A transparent bitmap's mask marks
    // pixels when the bitmap supplies one; otherwise an alpha channel is turned into a 1-bit mask.
    if (bitmap.Transparent()) {
        auto mask = bitmap.Mask();
        if (mask) ApplyMaskTransparency(*mask);
    } else if (bitmap.HasAlpha()) {
        // GIF has one transparent index: pixels less than half opaque take it.
        TBitmap mask(bitmap.Width(), bitmap.Height(), TPixelFormat::pf1bit);
        for (int y = 0; y < bitmap.Height(); ++y) {
            const uint8_t* in = bitmap.ScanLine(y);
            uint8_t* out = mask.ScanLine(y);
            // The fourth byte of each four-byte pixel is read as alpha, so 127 marks the pixel and
            // 128 does not.
            for (int x = 0; x < bitmap.Width(); ++x)
                if (in[4 * x + 3] < 128) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        ApplyMaskTransparency(mask);
    }
}

// A picture passes on its graphic, and an empty picture just resets the frame. A bitmap goes
// straight to ImportBitmap. Other graphics are reset and converted, with icons and metafiles drawn
// first and the rest assigned first; false is returned only when the source is not a graphic.
bool TGIFSubImage::ImportGraphic(const TPersistent& source) {
    TGIFSubImage& frame = *this;
    if (auto* picture = dynamic_cast<const TPicture*>(&source)) {
        if (!picture->Graphic()) {
            frame.Reset();
            return true;
        }
        return ImportGraphic(*picture->Graphic());
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        ImportBitmap(*bitmap);
        return true;
    }
    auto* graphic = dynamic_cast<const TGraphic*>(&source);
    if (!graphic) return false;
    frame.Reset();
    if (graphic->Empty()) return true;
    auto* icon = dynamic_cast<const TIcon*>(&source);
    const bool drawFirst = icon || std::string(graphic->ClassName()) == "TMetafile";
    auto bitmap = BitmapOfGraphic(*graphic, drawFirst);
    ImportBitmap(*bitmap);
    // ImportBitmap resets the frame, so the icon's own mask has to be applied after it returns.
    if (icon && !icon->MaskBitmap().Empty()) ApplyMaskTransparency(icon->MaskBitmap());
    return true;
}

} // namespace zapic
