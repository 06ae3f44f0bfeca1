/*
 * Computes fit percentages and zoomed pixel lengths in extended precision, forcing each
 * intermediate through a volatile so it rounds on its own, then saturating to int32; ApplyZoom
 * feeds both dimensions through ZoomLength.
 */
#include "ui/zoom.h"

#include <cmath>
#include <limits>

#include "ui/image_control.h"

namespace zapic {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the zoom arithmetic needs the 80-bit extended format");

namespace {
// NaN fails both comparisons and so returns the minimum; anything outside the int32 range
// saturates.
int32_t clampToInt32(long double value) {
    if (!(value > -2147483648.0L)) return std::numeric_limits<int32_t>::min();
    if (!(value < 2147483647.0L)) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

int32_t truncatedPercent(int32_t area, int32_t size) {
    // volatile keeps each step a separate rounding to 64 significant bits.
    volatile long double quotient = static_cast<long double>(area) / static_cast<long double>(size);
    volatile long double percent = quotient * 100.0L;
    return clampToInt32(std::trunc(static_cast<long double>(percent)));
}
} // namespace

int32_t FitPercent(int32_t w, int32_t h, int32_t areaW, int32_t areaH) {
    // Guards the divisions below against zero or negative sizes.
    if (w <= 0 || h <= 0) return 100;
    int32_t pw = truncatedPercent(areaW, w);
    int32_t ph = truncatedPercent(areaH, h);
    // The smaller percentage is taken so that both dimensions fit.
    return pw < ph ? pw : ph;
}

int32_t ZoomLength(int32_t value, int32_t percent) {
    // 0.01L is the extended value nearest to 0.01: significand A3D70A3D70A3D70A, just below it.
    volatile long double factor = static_cast<long double>(percent) * 0.01L;
    volatile long double length = static_cast<long double>(value) * factor;
    // For 30 at 5 %, the factor lands just below 0.05 and the length just below 1.5, so this
    // rounds to 1.
    return clampToInt32(std::nearbyint(static_cast<long double>(length)));
}

void ApplyZoom(TImage& control, int32_t w, int32_t h, int32_t percent) {
    control.SetWidth(ZoomLength(w, percent));
    control.SetHeight(ZoomLength(h, percent));
}

} // namespace zapic
