#pragma once
// The one routine behind every copy of the canvas: clip, map, stretch, combine, encode.
#include "platform/canvas.h"

namespace zapic {

class TBitmap;

// Copies srcRect of source into destRect of the canvas's bitmap with mode, stretching with
// stretch. With a mask (addressed like the source), 1 bits keep the destination and 0 bits
// copy the source; the copy mode is then ignored.
void StretchBlit(TCanvas& canvas, const TRect& destRect, const TBitmap& source, const TRect& srcRect,
                 const TBitmap* mask, TCopyMode mode, TStretchMode stretch);

} // namespace zapic
