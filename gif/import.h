#pragma once
// Frames made from other pictures: a platform bitmap's indices and palette, a true-colour
// picture's distinct colours (reduced first when it holds more than a GIF takes), icons and
// other graphics drawn onto a bitmap first, and the transparency of each.
#include "platform/bitmap.h"
#include "platform/graphic.h"

namespace zapic {

class TGIFSubImage;

namespace gifmsg {
inline constexpr const char* FrameTooLarge = "Picture too large for a GIF frame";
}

// The frame's share of TGIFSubImage::Assign for platform graphics and pictures; false when the
// source is neither (the caller then raises the conversion error).
bool ImportGraphic(TGIFSubImage& frame, const TPersistent& source);
void ImportBitmap(TGIFSubImage& frame, const TBitmap& bitmap);
// Pixels where the mask is not 0 take a new black entry, which becomes the transparent index;
// nothing happens when the compacted map has no room.
void ApplyMaskTransparency(TGIFSubImage& frame, const TBitmap& mask);

} // namespace zapic
