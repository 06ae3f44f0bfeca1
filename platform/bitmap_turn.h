#pragma once
// Quarter turns and mirror images of a bitmap's pixels.
namespace zapic {

class TBitmap;

// `source` mirrored left to right when `mirrored`, then turned right `quarterTurns` times
// (negative: left). The pixel format stays (1- and 4-bit pictures become 8-bit), and so do the
// colour table, the alpha channel and the transparent colour.
TBitmap TurnBitmap(const TBitmap& source, int quarterTurns, bool mirrored);

} // namespace zapic
