#pragma once
// Drawing one animation frame onto its canvas, and taking it away again: both pf32bit with
// straight alpha. `frame` covers `area` of the canvas exactly.
#include "platform/bitmap.h"
#include "platform/types.h"

namespace zapic {

// blend false: the frame's pixels replace the area's; true: they are put over it by their alpha.
void DrawFrameOnCanvas(TBitmap& canvas, const TBitmap& frame, const TRect& area, bool blend);
// The area becomes fully transparent black.
void ClearCanvasArea(TBitmap& canvas, const TRect& area);
// The area of `from` (a canvas of the same size) copied into `canvas`.
void CopyCanvasArea(TBitmap& canvas, const TBitmap& from, const TRect& area);

} // namespace zapic
