#pragma once
// Quarter turns and mirror images of a bitmap's pixels.
namespace zapic {

class TBitmap;

// `source` mirrored left to right when `mirrored`, then turned right `quarterTurns` times
// (negative: left), as a 24-bit bitmap.
TBitmap TurnBitmap(const TBitmap& source, int quarterTurns, bool mirrored);

} // namespace zapic
