#pragma once
// Animations written as animated GIFs: every composed frame of a WebP or APNG animation
// reduced to a GIF frame with the chosen colour reduction, its delay and the loop count; and
// the optimisation that the viewer's Save As and zapic-gif share.
#include <memory>

#include "gif/dither.h"
#include "gif/reduce.h"
#include "gif/slim.h"
#include "platform/bitmap.h"

namespace zapic {

class TAnimation;
class TGIFImage;

struct TGIFWriteOptions {
    TColorReduction Reduction = rdOctree;
    TDitherMode Dither = dtNearest;
    int Depth = 8;          // 1..8, the colour count of rdOctree as 2^Depth
    bool Optimize = false;  // OptimizeGIF before writing
    int Lossy = 0;          // with Optimize: the lossy level of TOptimizeOptions, 0 for none
};

// Every slimming step of SlimImage.
inline constexpr TSlimOptions FullSlim = soTrim | soMerge | soCleanup | soCompactMaps;

// Makes a GIF smaller for writing (OptimizeAnimation); zapic-gif optimize and every writer of
// animations go through here.
void OptimizeGIF(TGIFImage& image, int lossy = 0);

// A GIF of every frame: the composed canvas reduced as ReduceBitmap does with the options, the
// delay in hundredths of a second (a delay under 10 ms that is not 0 keeps 1, since 0 would
// mean "the default"), pixels less than half opaque transparent, and the loop count in a
// NETSCAPE extension (none for an animation that plays once). Raises EOutOfResources when
// the frames together would pass the load budget of a GIF.
std::unique_ptr<TGIFImage> AnimationToGIF(TAnimation& animation, const TGIFWriteOptions& options);

// A GIF of one picture, its colours reduced by ReduceBitmap with the options (alpha as in
// AnimationToGIF).
std::unique_ptr<TGIFImage> StillToGIF(const TBitmap& picture, const TGIFWriteOptions& options);

// A copy of a GIF for writing, optimised when the options say so.
std::unique_ptr<TGIFImage> CopyGIFForWriting(const TGIFImage& source, const TGIFWriteOptions& options);

} // namespace zapic
