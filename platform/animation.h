#pragma once
// Animations (GIF, animated WebP, APNG): the canvas, the loop count and
// every frame with its own facts and the canvas as it stands once that frame is drawn: what a
// player, a timeline and the GIF writer need, for GIF, WebP and APNG alike.
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/picture_warning.h"
#include "platform/types.h"

namespace zapic {

enum class TFrameDisposal { fdNone, fdBackground, fdPrevious };

struct TAnimationFrame {
    int DelayMs = 0; // as the file stores it, before any minimum a player keeps to
    TRect Area;      // the frame's own rectangle on the canvas
    TFrameDisposal Disposal = TFrameDisposal::fdNone;
    bool Blend = true; // drawn over the canvas (true) or replacing the area (false)
    // A GIF frame's own facts: its disposal code as stored (0 to 7) and its transparent colour
    // index; -1 for formats that have none.
    int StoredDisposal = -1;
    int TransparentIndex = -1;
};

class TAnimation {
public:
    virtual ~TAnimation() = default;
    virtual const char* FormatName() const = 0; // "WebP", "APNG"
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int LoopCount() const = 0; // 0: forever
    virtual int FrameCount() const = 0;
    virtual const TAnimationFrame& Frame(int index) const = 0;
    // The canvas after frames 0 … index are drawn: pf32bit, straight alpha, Width × Height.
    // Valid until the next call; stepping forward one frame at a time is the cheap order.
    virtual const TBitmap& Composed(int index) = 0;
    // What reading the file met that it could live with.
    virtual TPictureWarnings Warnings() const { return {}; }
};


} // namespace zapic
