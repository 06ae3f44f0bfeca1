#pragma once
// A picture as the one opening road hands it on: what to show at once (the still), the
// animation when the picture plays, its natural size and every warning its decode met.
#include <memory>
#include <string>

#include "platform/animation.h"
#include "platform/graphic.h"
#include "platform/picture_warning.h"
#include "platform/pixel_block.h"

namespace zapic {

struct TOpenedPicture {
    // The registry's description of the format ("JPEG Image File").
    std::string Format;
    // The natural size, upright.
    int Width = 0;
    int Height = 0;
    // Frames as the file's container counts them (1 for a still).
    int FrameCount = 1;
    // The file plays as an animation (also when it was only counted, not opened).
    bool Animated = false;
    // What is shown before any frame plays: a bitmap (pf24bit, or pf32bit with straight alpha);
    // or a picture whose full decode waits for its first paint (DeferredDecode()); or a drawing
    // rendered at the size it is shown (ScalableDrawing()). None when only counted.
    std::unique_ptr<TGraphic> Still;
    // The animation to play, its first frame being the still.
    std::unique_ptr<TAnimation> Animation;
    // The file's bytes, kept when an animation was only counted: opening it to play later
    // (OpenPictureBytes) reads no file again.
    TPixelBlock Bytes;
    TPictureWarnings Warnings;

    // Part of the picture could not be read.
    bool Damaged() const {
        for (const TPictureWarning& w : Warnings)
            if (w.Kind == TWarningKind::Damaged) return true;
        return false;
    }
};

} // namespace zapic
