#pragma once
// Making an animated GIF smaller while every moment of it looks the same: the animation is
// played into whole screens, and each frame is written again as the smallest rectangle that
// changes, with the disposal of the frame before it, transparency for unchanged pixels and the
// colour table that give the fewest bytes. Frames that show the same picture in a row become
// one frame with their delays added. What the file carries besides pictures (loop count,
// comments, application and unknown blocks, plain text) stays with its frame.
#include <cstddef>

namespace zapic {

class TGIFImage;

struct TOptimizeOptions {
    // 0 keeps every pixel exact. Above 0, a pixel may show a colour of the table that differs
    // from its own by up to LossyTolerance(Lossy) in red, green and blue together (19 at 30,
    // 33 at 80), where that lets LZW strings grow; 200 is the most that is taken.
    int Lossy = 0;
};

struct TOptimizeResult {
    bool Changed = false;           // false: the image was left as it was
    size_t BytesBefore = 0, BytesAfter = 0;
};

// Rewrites the image in place when the result, written, takes fewer bytes than the image as it
// stands; otherwise leaves it alone (an animation the optimiser cannot follow, such as one
// with indices beyond its colour table or disposal methods above 3, or whose screens would
// pass the image's MaxLoadPixelBytes eight times over, is left alone too).
TOptimizeResult OptimizeAnimation(TGIFImage& image, const TOptimizeOptions& options = {});

// The tolerance PlanLZW gets for a lossy level.
int LossyTolerance(int lossy);

} // namespace zapic
