/*
 * Keeps one parsed librsvg document with its source bytes and own pixel size, and draws it on
 * demand. Load parses into a local Document and measures it before any member changes, so a
 * rejected document leaves the old picture whole. RenderPart is the one drawing path: it clears
 * the rows, then has librsvg paint premultiplied BGRA through cairo. Bitmap and Draw build on it
 * and cache their results. Bitmap keeps the own-size image with straight alpha, and Draw keeps the
 * last rendering at the size it was shown; Load and Assign drop both caches.
 */
#include "platform/svg_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/canvas.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/svg_library.h"

namespace zapic {

// Owns the librsvg handle and releases it through the same library table that created it.
struct TSVGImage::Document {
    RsvgHandle* handle = nullptr;
    ~Document() {
        if (handle) SvgLibrary().g_object_unref(handle);
    }
};

namespace {

// Collects the GError a librsvg call may set and frees it when the scope ends, also when an
// exception leaves that scope.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) SvgLibrary().g_error_free(error);
    }
    std::string Text() const { return error && error->message ? error->message : "unknown error"; }
};

// The own size in whole pixels: width and height when both resolve to pixels, else the
// viewBox's proportions (or a square) at DefaultSide; at most MaxSide on the longer side.
void IntrinsicSize(RsvgHandle* handle, int& width, int& height) {
    const TSvgLibrary& svg = SvgLibrary();
    double w = 0, h = 0;
    // The size in pixels counts only when it is positive and finite; otherwise the fallback uses
    // only the viewBox, and the width and height lengths are ignored.
    if (!svg.rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0) || !std::isfinite(w) ||
        !std::isfinite(h)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength lw{}, lh{};
        RsvgRectangle box{};
        svg.rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &box);
        w = h = TSVGImage::DefaultSide;
        if (hasViewBox && box.width > 0 && box.height > 0 && std::isfinite(box.width) && std::isfinite(box.height)) {
            // A 300 x 150 viewBox gives 512 x 256; a 150 x 300 one gives 256 x 512.
            if (box.width >= box.height) h = TSVGImage::DefaultSide * box.height / box.width;
            else w = TSVGImage::DefaultSide * box.width / box.height;
        }
    }
    const double longer = std::max(w, h);
    // A 20000 x 10000 picture becomes 8192 x 4096, which keeps the proportions.
    if (longer > TSVGImage::MaxSide) {
        w = w * TSVGImage::MaxSide / longer;
        h = h * TSVGImage::MaxSide / longer;
    }
    // Subtracting 1e-6 before ceil keeps float noise from adding a pixel: 100.0000001 gives 100,
    // while 100.4 gives 101. The clamp keeps every side at least 1.
    width = std::clamp(int(std::ceil(w - 1e-6)), 1, TSVGImage::MaxSide);
    height = std::clamp(int(std::ceil(h - 1e-6)), 1, TSVGImage::MaxSide);
}

// Premultiplied over: the source's colour plus what its alpha leaves of the background.
inline uint8_t Over(uint8_t source, uint8_t background, uint8_t alpha) {
    // The source is already multiplied by alpha, so only the background is scaled, with rounding.
    // For source 100, background 200 and alpha 128 this is 100 + (25400 + 127) / 255 = 200.
    return uint8_t(source + (background * (255 - alpha) + 127) / 255);
}

} // namespace

TSVGImage::TSVGImage() = default;
TSVGImage::~TSVGImage() = default;

void TSVGImage::Load(std::vector<uint8_t> text) {
    if (text.empty()) throw EInvalidGraphic("SVG picture is empty");
    const TSvgLibrary& svg = SvgLibrary();
    // The new document stays local until every check passes, because an exception before the moves
    // must leave text_, document_ and the size untouched.
    auto document = std::make_unique<Document>();
    GInputStream* input = svg.g_memory_input_stream_new_from_data(text.data(), gssize(text.size()), nullptr);
    ErrorHolder error;
    // No base file: librsvg then refuses every reference outside the document but data: URLs.
    document->handle =
        svg.rsvg_handle_new_from_stream_sync(input, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error.error);
    svg.g_object_unref(input);
    if (!document->handle) throw EInvalidGraphic("SVG picture could not be read: " + error.Text());
    // Setting 96 dpi before measuring makes physical units such as in or mm turn into pixels at 96
    // per inch.
    svg.rsvg_handle_set_dpi(document->handle, 96.0);
    int width = 0, height = 0;
    IntrinsicSize(document->handle, width, height);
    // Runs before any member is assigned, so a size it rejects leaves the previous picture in
    // place.
    CheckDecodeSize("SVG", width, height, 32);
    text_ = std::move(text);
    document_ = std::move(document);
    width_ = width;
    height_ = height;
    // The caches describe the old document, so they are dropped here and built again on their next
    // use.
    bitmap_.reset();
    drawn_.clear();
    drawnWidth_ = drawnHeight_ = 0;
}

void TSVGImage::RenderPart(int width, int height, const TRect& part, uint8_t* pixels, int stride) const {
    if (part.IsEmpty()) return;
    if (int64_t(part.Width()) * part.Height() > MaxRenderPixels)
        throw EOutOfResources("SVG picture: a rendering of " + std::to_string(part.Width()) + " x " +
                              std::to_string(part.Height()) + " pixels is beyond the limits");
    if (stride < part.Width() * 4) throw EInvalidGraphicOperation("SVG rendering: row too short");
    // Only part.Width() * 4 bytes of each row are cleared, so padding past them in a wider stride
    // is left alone. The zeroed rows are the transparent background that cairo paints over.
    for (int y = 0; y < part.Height(); ++y) std::memset(pixels + size_t(y) * size_t(stride), 0, size_t(part.Width()) * 4);
    // With no document or a non-positive size, the caller still gets the cleared, fully
    // transparent rows.
    if (!document_ || width <= 0 || height <= 0) return;
    const TSvgLibrary& svg = SvgLibrary();
    cairo_surface_t* surface =
        svg.cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, part.Width(), part.Height(), stride);
    cairo_t* cr = svg.cairo_create(surface);
    // Moving the viewport by minus the part's corner puts that corner at the surface origin. For
    // part (100,50)-(200,150) of a 400 x 300 drawing, the viewport is (-100,-50, 400, 300) on a
    // 100 x 100 surface.
    RsvgRectangle viewport{-double(part.Left), -double(part.Top), double(width), double(height)};
    ErrorHolder error;
    // A document that fails part-way leaves what it drew; a viewer shows that, as browsers do.
    svg.rsvg_handle_render_document(document_->handle, cr, &viewport, &error.error);
    svg.cairo_destroy(cr);
    // Flushing before destroy makes sure cairo has finished writing into the caller's pixels.
    svg.cairo_surface_flush(surface);
    svg.cairo_surface_destroy(surface);
}

const TBitmap& TSVGImage::Bitmap() const {
    if (bitmap_) return *bitmap_;
    auto bitmap = std::make_unique<TBitmap>();
    // An empty picture caches an empty TBitmap, so later calls do not retry the rendering.
    if (!Empty()) {
        *bitmap = TBitmap(width_, height_, TPixelFormat::pf32bit);
        bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
        // Rendered top-down into the bitmap's own memory, then turned over and unpremultiplied.
        const int stride = bitmap->RowBytes();
        RenderPart(width_, height_, Rect(0, 0, width_, height_), bitmap->Bits(), stride);
        std::vector<uint8_t> swap(static_cast<size_t>(stride));
        uint8_t* bits = bitmap->Bits();
        for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = bits + size_t(top) * size_t(stride);
            uint8_t* b = bits + size_t(bottom) * size_t(stride);
            std::memcpy(swap.data(), a, size_t(stride));
            std::memcpy(a, b, size_t(stride));
            std::memcpy(b, swap.data(), size_t(stride));
        }
        for (int y = 0; y < height_; ++y) {
            uint8_t* p = bitmap->ScanLine(y);
            for (int x = 0; x < width_; ++x, p += 4) {
                const uint8_t a = p[3];
                // Pixels that are fully transparent or fully opaque are the same premultiplied and
                // straight. Otherwise each channel is divided by alpha with rounding: channel 64
                // at alpha 128 becomes (16320 + 64) / 128 = 128.
                if (a == 0 || a == 255) continue;
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255, (p[c] * 255 + a / 2) / a));
            }
        }
    }
    bitmap_ = std::move(bitmap);
    return *bitmap_;
}

bool TSVGImage::AssignTo(TPersistent& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    // Anything that is not a TBitmap goes to the base class's handling.
    if (!bitmap) return TGraphic::AssignTo(destination);
    *bitmap = Bitmap();
    return true;
}

void TSVGImage::Assign(const TPersistent& source) {
    if (auto* svg = dynamic_cast<const TSVGImage*>(&source)) {
        // Assigning to itself returns early and does not call Changed.
        if (svg == this) return;
        // An empty source is copied by clearing the fields directly, because Load raises on empty
        // text.
        if (svg->text_.empty()) {
            text_.clear();
            document_.reset();
            width_ = height_ = 0;
            bitmap_.reset();
            drawn_.clear();
            drawnWidth_ = drawnHeight_ = 0;
        } else {
            // Passes a copy of the source's bytes, and the source is reparsed and remeasured
            // instead of sharing its document.
            Load(svg->text_);
        }
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TSVGImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty() || rect.IsEmpty()) return;
    const int w = rect.Width(), h = rect.Height();
    // A size too big for one rendering falls back to drawing the own-size bitmap into rect.
    if (int64_t(w) * h > MaxRenderPixels) {
        Bitmap().Draw(canvas, rect);
        return;
    }
    // The cached rendering is reused only when the size matches exactly, so any change of size
    // renders again.
    if (w != drawnWidth_ || h != drawnHeight_ || drawn_.empty()) {
        drawn_.assign(size_t(w) * size_t(h) * 4, 0);
        RenderPart(w, h, Rect(0, 0, w, h), drawn_.data(), w * 4);
        drawnWidth_ = w;
        drawnHeight_ = h;
    }
    TBitmap& target = canvas.Bitmap();
    // Only the part of rect inside the canvas clip is blended; the rows and columns outside it are
    // skipped, though they were rendered.
    const TRect area = IntersectRects(rect, canvas.ClipRect());
    if (area.IsEmpty()) return;
    const TPixelFormat format = target.PixelFormat();
    const bool direct = format == TPixelFormat::pf24bit || format == TPixelFormat::pf32bit;
    const int bpp = format == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = area.Top; y < area.Bottom; ++y) {
        // Maps canvas pixel (area.Left, y) to its place in drawn_, which starts at rect's corner
        // with rows w * 4 bytes apart.
        const uint8_t* in = drawn_.data() + (size_t(y - rect.Top) * size_t(w) + size_t(area.Left - rect.Left)) * 4;
        if (direct) {
            uint8_t* out = target.ScanLine(y) + size_t(area.Left) * bpp;
            for (int x = area.Left; x < area.Right; ++x, in += 4, out += bpp) {
                const uint8_t a = in[3];
                if (a == 0) continue;
                for (int c = 0; c < 3; ++c) out[c] = Over(in[c], out[c], a);
                // On a 32-bit target the destination alpha is blended the same way, so it grows
                // toward opaque.
                if (bpp == 4) out[3] = Over(a, out[3], a);
            }
        } else {
            for (int x = area.Left; x < area.Right; ++x, in += 4) {
                const uint8_t a = in[3];
                if (a == 0) continue;
                const TColor under = target.PixelColor(x, y);
                // drawn_ is stored B, G, R, so index 2 is red and index 0 is blue when the colour
                // is built with RGB.
                target.SetPixelColor(x, y, RGB(Over(in[2], GetRValue(under), a), Over(in[1], GetGValue(under), a),
                                               Over(in[0], GetBValue(under), a)));
            }
        }
    }
}

void TSVGImage::LoadFromStream(TStream& stream) {
    // Only the bytes from the current position to the end are taken, so a picture embedded after
    // other data loads from where the stream stands.
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0) throw EInvalidGraphic("SVG picture is empty");
    if (size > MaxFileBytes) throw EOutOfResources("SVG file is too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    Load(std::move(bytes));
    // Changed fires only after a successful Load, because any exception skips it.
    Changed();
}

// Writes the stored bytes exactly as they were read, without serialising the parsed document.
void TSVGImage::SaveToStream(TStream& stream) const {
    if (text_.empty()) throw EInvalidGraphic("SVG picture is empty");
    stream.WriteBuffer(text_.data(), int64_t(text_.size()));
}

} // namespace zapic
