#pragma once
// The zoom arithmetic shared by the main window and the slide show. It is done in the x87
// 80-bit extended format (long double on x86-64), whose roundings the results depend on:
// FitPercent(5, 5, 21, 21) is 419, and 5 % of 30 is 1.
#include <cstdint>

namespace zapic {

class TImage;

// The largest whole percentage at which a w x h picture fits into areaW x areaH, enlarging
// as well as shrinking; 100 for an empty picture.
int32_t FitPercent(int32_t w, int32_t h, int32_t areaW, int32_t areaH);

// A length of `value` pixels at `percent` %, rounded to the nearest, halves to even.
int32_t ZoomLength(int32_t value, int32_t percent);

// Sets the control's width, then its height, to the picture's size at `percent` %.
void ApplyZoom(TImage& control, int32_t w, int32_t h, int32_t percent);

} // namespace zapic
