// Painting one frame of an animation: straight onto the target, or composed with the frames
// before it according to their disposal methods. Runs in the main thread.
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_painter.h"
#include "gif/gif_types.h"

namespace zapic {

void TGIFPainter::PaintPlain() {
    Owner->Frame(FrameIndex).PaintFrame(*TargetCanvas, TargetRect, (Flags & dfTransparent) != 0,
                                        (Flags & dfTile) != 0);
    FrameShown = true;
}

void TGIFPainter::ForEachTile(const std::function<void(const TRect&)>& fn) const {
    // Tiles start at the frame's offset inside the target and step by the logical screen's size:
    // screen width 100, frame left 10, target right 250 give x = 10, 110, 210.
    const TGIFSubImage& frame = Owner->Frame(FrameIndex);
    const int stepX = Owner->Width(), stepY = Owner->Height();
    // A zero-sized screen would never advance, so nothing is visited.
    if (stepX <= 0 || stepY <= 0) return;
    for (int x = TargetRect.Left + frame.Left(); x < TargetRect.Right; x += stepX)
        for (int y = TargetRect.Top + frame.Top(); y < TargetRect.Bottom; y += stepY)
            fn(Bounds(x, y, frame.Width(), frame.Height()));
}

void TGIFPainter::RestoreBackground() {
    TGIFSubImage& frame = Owner->Frame(FrameIndex);
    TCanvas& compose = ComposeBitmap->Canvas();
    const TRect composeRect = Rect(0, 0, ComposeBitmap->Width(), ComposeBitmap->Height());
    const bool tiled = (Flags & dfTile) != 0;
    // With transparency and a saved underlay, the frame's area, or each of its tiles, gets back
    // the target's original pixels.
    if ((Flags & dfTransparent) && UnderlayCopy) {
        const TCanvas& underlay = UnderlayCopy->Canvas();
        if (!tiled) {
            const TRect area = frame.FrameRectIn(composeRect);
            compose.CopyRect(area, underlay, area);
        } else {
            ForEachTile([&](const TRect& r) { compose.CopyRect(r, underlay, r); });
        }
        return;
    }
    const TColor saved = compose.BrushColor;
    // Tiled frames that differ from the screen in both width and height are cleared tile by tile;
    // otherwise one rectangle is filled with background_.
    if (tiled && frame.Width() != Owner->Width() && frame.Height() != Owner->Height()) {
        // Without a backdrop colour the background colour stands in.
        compose.BrushColor = Owner->BackdropColor != clNone ? Owner->BackdropColor : background_;
        ForEachTile([&](const TRect& r) { compose.FillRect(r); });
    } else {
        compose.BrushColor = background_;
        compose.FillRect(frame.FrameRectIn(TargetRect));
    }
    // The brush is put back so later fills on the compose bitmap use its usual colour.
    compose.BrushColor = saved;
}

void TGIFPainter::PaintComposed() {
    // The caller may have freed the target meanwhile: asked by identity, never through the
    // pointer.
    if ((Flags & dfCheckCanvas) && !TCanvas::StillLives(TargetCanvas, TargetIdentity)) {
        Terminate();
        return;
    }
    // Clearing each loop happens at frame 0 of every pass.
    const bool clearFirst = (Flags & dfClearEachLoop) && FrameIndex == 0;
    const int d = CurrentDisposal, p = LastDisposal;
    TBitmap* surface = nullptr;
    bool copyPrevious = false;
    // Methods 0 to 2 draw on the compose bitmap. Method 3 after 2 or 3 draws on the previous
    // bitmap, seeded from compose, so compose keeps the picture to return to. Method 3 after 0 or
    // 1 draws straight onto the target. Any other pair only marks the frame shown.
    if (d <= 2) {
        surface = ComposeBitmap.get();
    } else if (d == 3) {
        if (p == 2 || p == 3) {
            surface = PreviousBitmap.get();
            copyPrevious = true;
        } else if (p <= 1) {
            surface = nullptr; // painted straight onto the target below
        } else {
            FrameShown = true;
            return;
        }
    } else {
        FrameShown = true;
        return;
    }

    const bool transparent = (Flags & dfTransparent) != 0, tiled = (Flags & dfTile) != 0;
    TGIFSubImage& frame = Owner->Frame(FrameIndex);
    if (clearFirst) RestoreBackground();
    if (d == 3 && p <= 1) {
        frame.PaintFrame(*TargetCanvas, TargetRect, transparent, tiled);
        FrameShown = true;
        return;
    }
    const TRect surfaceRect = Rect(0, 0, surface->Width(), surface->Height());
    if (copyPrevious) PreviousBitmap->Canvas().CopyRect(surfaceRect, ComposeBitmap->Canvas(), surfaceRect);
    frame.PaintFrame(surface->Canvas(), surfaceRect, transparent, tiled);
    // The copy mode is forced to a plain source copy for the blit and then restored for the
    // canvas's owner.
    const TCopyMode mode = TargetCanvas->CopyMode;
    TargetCanvas->CopyMode = TCopyMode::cmSrcCopy;
    TargetCanvas->CopyRect(TargetRect, surface->Canvas(), surfaceRect);
    TargetCanvas->CopyMode = mode;
    // Method 2 clears the frame's area on the compose bitmap after it is shown, so the next frame
    // starts from background.
    if (d == 2) RestoreBackground();
    FrameShown = true;
}

} // namespace zapic
