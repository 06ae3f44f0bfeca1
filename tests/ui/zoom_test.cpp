/*
 * Table tests for FitPercent and ZoomLength from ui/zoom.h; every failed expectation prints the
 * case's label, or its value and percent, so one loop checks every row.
 */
#include <gtest/gtest.h>

#include "ui/zoom.h"

namespace zapic {
namespace {

// One FitPercent row: a picture of w by h fitted into an area of areaW by areaH should give
// percent, and a zero or negative side gives 100.
struct FitCase {
    const char* what;
    int32_t w, h, areaW, areaH, percent;
};

TEST(FitPercent, Table) {
    // For 640 x 480 into 595 x 468, 595/640 is about 0.93 and 468/480 is 0.975, so the smaller
    // width ratio, cut to a whole percentage, gives 92.
    const FitCase cases[] = {
        {"extended rounding falls just below a whole percentage", 5, 5, 21, 21, 419},
        {"640 x 480 into 595 x 468 is held by the width", 640, 480, 595, 468, 92},
        {"a small picture is enlarged", 100, 50, 595, 468, 595},
        {"no picture yet", 0, 0, 595, 468, 100},
        {"zero width", 0, 10, 595, 468, 100},
        {"negative height", 10, -1, 595, 468, 100},
        {"exact fit", 300, 200, 300, 200, 100},
        {"the height limits, and 468 / 400 falls below 1.17", 100, 400, 595, 468, 116},
        {"a huge area does not overflow", 1, 1, 2147483647, 2147483647, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(FitPercent(c.w, c.h, c.areaW, c.areaH), c.percent) << c.what;
}

// Expected lengths are value times percent over 100, with ties going to even: 640 at 92 is 588.8,
// so 589, and 50 at 595 is 297.5, so 298.
TEST(ZoomLength, RoundsInExtendedPrecisionHalvesToEven) {
    struct Case {
        int32_t value, percent, length;
    } cases[] = {
        {10, 25, 2},   // 2.5 -> even
        {3, 50, 2},    // 1.5 -> even
        {7, 50, 4},    // 3.5 -> even
        {30, 5, 1},    // 1.5 computed just below the half
        {640, 92, 589},
        {480, 92, 442},
        {100, 595, 595},
        {50, 595, 298}, // 297.5 -> even
        {4000, 300, 12000},
        {0, 300, 0},
        {640, 100, 640},
    };
    for (const auto& c : cases) EXPECT_EQ(ZoomLength(c.value, c.percent), c.length) << c.value << " at " << c.percent << "%";
}

} // namespace
} // namespace zapic
