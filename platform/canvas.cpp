/*
 * Paints into one bitmap through a software canvas that clips every write to the bitmap, or to a
 * clip rectangle intersected with it. Fills encode a single row of the brush colour and repeat it
 * down the area. Copies, stretches and masked copies all go through StretchBlit with the canvas's
 * own CopyMode and StretchMode. Each canvas registers its address with a fresh identity number in
 * a process-wide table guarded by one mutex. Code holding a possibly stale pointer can then call
 * StillLives without dereferencing it.
 */
#include "platform/canvas.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/bitmap.h"
#include "platform/canvas_blit.h"
#include "platform/pixel_rows.h"

namespace zapic {

namespace {
std::mutex liveLock;
// A function-local static is created on the first call, so it exists before any canvas registers;
// every access to it happens under liveLock.
std::unordered_map<const TCanvas*, uint64_t>& LiveCanvases() {
    static std::unordered_map<const TCanvas*, uint64_t> live;
    return live;
}
// Read and incremented only under liveLock, so identities start at 1 and no two canvases get the
// same one.
uint64_t lastIdentity = 0;
} // namespace

TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(&bitmap) {
    std::lock_guard lock(liveLock);
    identity_ = ++lastIdentity;
    LiveCanvases()[this] = identity_;
}

TCanvas::~TCanvas() {
    std::lock_guard lock(liveLock);
    LiveCanvases().erase(this);
}

// A freed canvas's address can be reused by a new canvas, so the stored identity must also match
// for the check to pass.
bool TCanvas::StillLives(const TCanvas* canvas, uint64_t identity) {
    std::lock_guard lock(liveLock);
    auto it = LiveCanvases().find(canvas);
    return it != LiveCanvases().end() && it->second == identity;
}

int TCanvas::Width() const { return bitmap_->Width(); }
int TCanvas::Height() const { return bitmap_->Height(); }

TColor TCanvas::Pixel(int x, int y) const { return bitmap_->PixelColor(x, y); }

void TCanvas::SetPixel(int x, int y, TColor color) {
    TRect clip = ClipRect();
    // Points outside the effective clip are dropped silently rather than reported.
    if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return;
    bitmap_->SetPixelColor(x, y, color);
}

void TCanvas::SetClipRect(const TRect& rect) {
    clip_ = rect;
    clipped_ = true;
}

void TCanvas::ResetClipRect() { clipped_ = false; }

// The bounds are recomputed on every call, so a clip set before the bitmap shrank still cannot
// reach outside the bitmap.
TRect TCanvas::ClipRect() const {
    TRect bounds = Rect(0, 0, Width(), Height());
    return clipped_ ? IntersectRects(clip_, bounds) : bounds;
}

void TCanvas::FillRect(const TRect& rect) {
    TRect area = IntersectRects(rect, ClipRect());
    if (area.IsEmpty()) return;
    TBitmap& bitmap = *bitmap_;
    const TPixelFormat format = bitmap.PixelFormat();
    const int width = area.Width();
    std::unique_ptr<TColorMatcher> matcher;
    if (IsIndexed(format)) matcher = std::make_unique<TColorMatcher>(EffectiveColorTable(bitmap));
    std::vector<TWorkPixel> line(size_t(width), WorkFromColor(BrushColor));
    uint8_t* first = bitmap.ScanLine(area.Top);
    EncodeRow(format, first, area.Left, width, line.data(), matcher.get());
    const int bits = BitsPerPixel(format);
    // Formats of 8 bits or more copy the first row's encoded bytes. Sub-byte formats are encoded
    // again for each row, because copying whole bytes would also overwrite the neighbouring pixels
    // that share the edge bytes.
    for (int y = area.Top + 1; y < area.Bottom; ++y) {
        if (bits >= 8) {
            size_t bytes = size_t(bits / 8);
            std::memcpy(bitmap.ScanLine(y) + size_t(area.Left) * bytes, first + size_t(area.Left) * bytes,
                        size_t(width) * bytes);
        } else {
            EncodeRow(format, bitmap.ScanLine(y), area.Left, width, line.data(), matcher.get());
        }
    }
    bitmap.NotifyChanged();
}

void TCanvas::CopyRect(const TRect& destRect, const TCanvas& source, const TRect& srcRect) {
    StretchBlit(*this, destRect, source.Bitmap(), srcRect, nullptr, CopyMode, StretchMode);
}

void TCanvas::StretchCopy(const TRect& destRect, const TBitmap& source, const TRect& srcRect) {
    StretchBlit(*this, destRect, source, srcRect, nullptr, CopyMode, StretchMode);
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    if (graphic.Empty()) return;
    graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    if (graphic.Empty()) return;
    graphic.Draw(*this, rect);
}

void TCanvas::MaskedStretchCopy(const TRect& destRect, const TBitmap& source, const TRect& srcRect,
                                const TBitmap& mask) {
    // CopyMode is ignored here: a masked copy is always passed cmSrcCopy.
    StretchBlit(*this, destRect, source, srcRect, &mask, TCopyMode::cmSrcCopy, StretchMode);
}

} // namespace zapic
