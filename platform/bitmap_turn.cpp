#include "platform/bitmap_turn.h"

#include "platform/bitmap.h"
#include "platform/orientation.h"

namespace zapic {

TBitmap TurnBitmap(const TBitmap& source, int quarterTurns, bool mirrored) {
    // Each turn, with or without a mirror first, is one of the EXIF orientations' moves.
    static constexpr int plain[] = {1, 6, 3, 8};
    static constexpr int mirror[] = {2, 7, 4, 5};
    const int turns = ((quarterTurns % 4) + 4) % 4;
    TBitmap result = Oriented(source, mirrored ? mirror[turns] : plain[turns]);
    // The transparent colour stays what it was, also where it was named by the bottom-left
    // pixel (tmAuto), which the turn moves.
    if (source.Transparent() && !source.Empty()) result.SetTransparentColor(source.TransparentColor());
    return result;
}

} // namespace zapic
