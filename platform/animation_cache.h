#pragma once
// How much pixel memory one open animation may keep beside its current canvas: composed
// frames or checkpoints to start again from. A long animation is composed again from the
// nearest kept state instead of being held whole.
#include <algorithm>
#include <cstdint>

namespace zapic {

inline constexpr int64_t AnimationCacheBytes = int64_t(64) << 20;

// How many canvases of width x height (pf32bit) fit `budget` bytes; 0 when not even one does.
inline int CanvasesInCache(int width, int height, int64_t budget = AnimationCacheBytes) {
    const int64_t canvas = int64_t(width) * int64_t(height) * 4;
    return canvas > 0 ? int(std::min<int64_t>(budget / canvas, 1 << 30)) : 0;
}

} // namespace zapic
