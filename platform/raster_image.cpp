/*
 * Holds the bitmap that format subclasses decode and supplies the shared loading, saving, copying
 * and drawing around it. Loading reads or borrows the file's bytes and passes them to DecodeBytes.
 * DecodeBytes has the subclass's Decode fill a fresh bitmap and puts it and its warnings in place
 * only after success, so a throw leaves the old picture. Drawing flattens alpha over the canvas's
 * brush colour through CompositeOverColor, and saving hands the bitmap to the subclass's Encode.
 */
#include "platform/raster_image.h"

#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

TBitmap CompositeOverColor(const TBitmap& source, TColor background) {
    TBitmap out;
    CompositeOverColorInto(source, background, out);
    return out;
}

void CompositeOverColorInto(const TBitmap& source, TColor background, TBitmap& out) {
    // Without alpha there is nothing to blend: `out` becomes a pf24bit copy.
    if (!source.HasAlpha()) {
        out = source;
        out.SetPixelFormat(TPixelFormat::pf24bit);
        return;
    }
    // `out` is reused when it already is a pf24bit bitmap of the same size without alpha;
    // otherwise it is replaced.
    if (out.Width() != source.Width() || out.Height() != source.Height() || out.PixelFormat() != TPixelFormat::pf24bit ||
        out.HasAlpha())
        out = TBitmap(source.Width(), source.Height(), TPixelFormat::pf24bit);
    // Ordered blue, green, red to match the byte order of the scan lines that in[c] and o[c]
    // index.
    const uint32_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    const int width = source.Width();
    for (int y = 0; y < source.Height(); ++y) {
        const uint8_t* in = source.ScanLine(y);
        uint8_t* o = out.ScanLine(y);
        for (int x = 0; x < width; ++x, in += 4, o += 3) {
            // Straight alpha: source times a plus background times 255 - a, rounded to nearest by
            // the +127; e.g. a channel of 200 with a 128 over a background of 0 gives (25600 +
            // 127) / 255 = 100.
            const uint32_t a = in[3], keep = 255 - a;
            // Fully opaque pixels are copied without the arithmetic.
            if (a == 255) {
                o[0] = in[0], o[1] = in[1], o[2] = in[2];
                continue;
            }
            for (int c = 0; c < 3; ++c) o[c] = uint8_t((in[c] * a + bg[c] * keep + 127) / 255);
        }
    }
    out.NotifyChanged();
}

bool HasTranslucentPixels(const TBitmap& bitmap) {
    // Only pf32bit has an alpha byte; any other format has no translucent pixels and returns
    // false.
    if (bitmap.PixelFormat() != TPixelFormat::pf32bit) return false;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x)
            if (p[4 * x + 3] != 255) return true;
    }
    return false;
}

TRasterImage::TRasterImage() = default;
TRasterImage::~TRasterImage() = default;

TBitmap TRasterImage::TakeBitmap() {
    TBitmap taken(std::move(bitmap_));
    // Changed() fires because the object no longer holds the picture.
    Changed();
    return taken;
}

// E.g. 0 becomes 1 and 150 becomes 100.
void TRasterImage::SetCompressionQuality(int value) { quality_ = std::clamp(value, 1, 100); }

void TRasterImage::Assign(const TPersistent& source) {
    // Only the exact same class is copied; a different raster subclass falls through to the
    // TBitmap test and then to TGraphic::Assign.
    if (auto* raster = dynamic_cast<const TRasterImage*>(&source); raster && typeid(*raster) == typeid(*this)) {
        // Assigning an object to itself returns without calling Changed().
        if (raster == this) return;
        bitmap_ = raster->bitmap_;
        quality_ = raster->quality_;
        Changed();
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        bitmap_ = *bitmap;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

bool TRasterImage::AssignTo(TPersistent& destination) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&destination)) {
        *bitmap = bitmap_;
        return true;
    }
    return TGraphic::AssignTo(destination);
}

void TRasterImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty()) return;
    if (bitmap_.HasAlpha()) {
        TBitmap flat = CompositeOverColor(bitmap_, canvas.BrushColor);
        canvas.StretchCopy(rect, flat, Rect(0, 0, flat.Width(), flat.Height()));
        return;
    }
    canvas.StretchCopy(rect, bitmap_, Rect(0, 0, bitmap_.Width(), bitmap_.Height()));
}

void TRasterImage::LoadFromStream(TStream& stream) {
    // Only the bytes from the current position on are decoded, and the stream is left after them.
    const int64_t size = stream.Size() - stream.Position();
    if (size <= 0) throw EInvalidGraphic(FormatName() + " image is empty");
    // A file larger than the largest allowed bitmap is refused before any memory is taken for it.
    if (size > TBitmapLimits::MaxPixelBytes) throw EOutOfResources(FormatName() + " file is too large");
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        // Bytes in memory already are decoded where they are: a deep picture's file is as
        // large as its bitmap or larger, and a copy would be that much fresh memory more.
        const int64_t at = memory->Position();
        DecodeBytes(memory->Memory() + at, size_t(size));
        // Moves the stream past the decoded bytes, as reading them would have.
        memory->Seek(size, TSeekOrigin::soCurrent);
        return;
    }
    // Not zeroed first: the pages are touched once, by the read.
    TPixelBlock bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    DecodeBytes(bytes.data(), bytes.size());
}

void TRasterImage::LoadFromBlock(TPixelBlock bytes) {
    if (bytes.empty()) throw EInvalidGraphic(FormatName() + " image is empty");
    DecodeBytes(bytes.data(), bytes.size());
}

void TRasterImage::DecodeBytes(const uint8_t* data, size_t size) {
    TBitmap decoded;
    pendingWarnings_.clear();
    // If Decode throws, only pendingWarnings_ has been touched, so bitmap_ and warnings_ keep the
    // previous picture; Decoded() runs before the swap.
    Decode(data, size, decoded);
    Decoded();
    bitmap_ = std::move(decoded);
    warnings_ = std::move(pendingWarnings_);
    // Leaves pendingWarnings_ empty, whatever the move left in it.
    pendingWarnings_.clear();
    Changed();
}

std::vector<uint8_t> TRasterImage::Encode(const TBitmap&) const {
    // The default for formats that only read; TPNGImage overrides it.
    throw EInvalidGraphicOperation(FormatName() + " images cannot be written by this program");
}

void TRasterImage::SaveToStream(TStream& stream) const {
    // An empty picture is refused rather than handed to Encode.
    if (Empty()) throw EInvalidGraphic(FormatName() + " image is empty");
    std::vector<uint8_t> bytes = Encode(bitmap_);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

} // namespace zapic
