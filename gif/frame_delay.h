#pragma once
// The delay a player keeps to for a frame: a stored delay of 0 plays as the default one, a
// shorter one than the minimum as the minimum (many files say 0 or 1 and mean "a moment").
// One rule for GIF's hundredths of a second and the milliseconds of WebP and APNG.
#include <algorithm>

#include "gif/gif_painter.h"

namespace zapic {

// Stored and played in hundredths of a second (GIF).
constexpr int PlayedDelay(int stored) { return stored <= 0 ? PainterDefaultDelay : std::max(stored, PainterMinDelay); }

// Stored and played in milliseconds (WebP, APNG).
constexpr int PlayedDelayMs(int storedMs) {
    return storedMs <= 0 ? PainterDefaultDelay * 10 : std::max(storedMs, PainterMinDelay * 10);
}

} // namespace zapic
