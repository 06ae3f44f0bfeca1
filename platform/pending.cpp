// Placeholders while the platform layer is being filled in; each is replaced by its real file.
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"

namespace zapic {
// Each stub below that calls this throws EInvalidGraphicOperation with the message "<what> is not
// available yet" and never returns.
[[noreturn]] static void pending(const char* what) { throw EInvalidGraphicOperation(std::string(what) + " is not available yet"); }
void TBitmap::SetPixelFormat(TPixelFormat) { pending("SetPixelFormat"); }
void TBitmap::LoadFromStream(TStream&) { pending("BMP reading"); }
void TBitmap::SaveToStream(TStream&) const { pending("BMP writing"); }
// Size and pixel access forward to the bitmap the canvas draws on, so bitmap_ must be set.
// Coordinate handling is left to the bitmap.
int TCanvas::Width() const { return bitmap_->Width(); }
int TCanvas::Height() const { return bitmap_->Height(); }
TColor TCanvas::Pixel(int x, int y) const { return bitmap_->PixelColor(x, y); }
void TCanvas::SetPixel(int x, int y, TColor c) { bitmap_->SetPixelColor(x, y, c); }
// The rectangle is stored as given, not intersected with the bitmap, and applies until
// ResetClipRect.
void TCanvas::SetClipRect(const TRect& r) { clip_ = r; clipped_ = true; }
void TCanvas::ResetClipRect() { clipped_ = false; }
// Without a clip the whole bitmap counts: a 640 x 480 bitmap gives Rect(0, 0, 640, 480).
TRect TCanvas::ClipRect() const { return clipped_ ? clip_ : Rect(0, 0, Width(), Height()); }
void TCanvas::FillRect(const TRect&) { pending("FillRect"); }
void TCanvas::CopyRect(const TRect&, const TCanvas&, const TRect&) { pending("CopyRect"); }
void TCanvas::StretchCopy(const TRect&, const TBitmap&, const TRect&) { pending("StretchCopy"); }
void TCanvas::Draw(int, int, const TGraphic&) { pending("Draw"); }
void TCanvas::StretchDraw(const TRect&, const TGraphic&) { pending("StretchDraw"); }
void TCanvas::MaskedStretchCopy(const TRect&, const TBitmap&, const TRect&, const TBitmap&) { pending("MaskedStretchCopy"); }
} // namespace zapic
