#pragma once
// Making a GIF smaller before it is written: transparent borders trimmed, pixels that repeat
// the previous frame made transparent, needless blocks dropped, colour maps compacted.
#include <cstdint>

namespace zapic {

class TGIFImage;
class TGIFSubImage;

enum TSlimOption : uint8_t {
    soTrim = 1 << 0,
    soMerge = 1 << 1,
    soCleanup = 1 << 2,
    soCompactMaps = 1 << 3,
    soReduce = 1 << 4,
};
using TSlimOptions = uint8_t;

// Whether the frame's colour map (its local one, else the global one) can take one more entry.
bool HasRoomForColor(const TGIFSubImage& frame);
// An index that F may use as its transparent one (a new black entry unless one can be shared).
int FreeTransparentIndex(TGIFSubImage& frame);
// Cuts away the rows and columns of a transparent frame that hold only its transparent index;
// a frame that is transparent throughout is reset.
void TrimTransparentBorders(TGIFSubImage& frame);
// Pixels of frame that show what previous already shows at the same place become transparent.
void MaskUnchangedPixels(TGIFSubImage& frame, TGIFSubImage& previous);
// Raises "Invalid reduction method" for soReduce with the given-palette method without
// soCleanup; no colour reduction is made.
void SlimImage(TGIFImage& image, TSlimOptions options, int reductionMethod, int ditherMethod, int depth);

} // namespace zapic
