/*
 * Draws the slide show's order. A linear congruential step is scaled into a range, the seed comes
 * from the milliseconds since midnight UTC, and an in-place shuffle swaps each position with a
 * drawn one.
 */
#include "slideshow/slide_shuffle.h"

#include <QDateTime>
#include <QTime>

namespace zapic {

uint32_t TSlideRandom::Next(uint32_t range) {
    seed_ = seed_ * 134775813u + 1u;
    // For example, with range 10 and a stepped seed of 2^31 the draw is (2^31 * 10) >> 32 = 5.
    return uint32_t((uint64_t(seed_) * range) >> 32);
}

uint32_t TimeOfDaySeed(int hour, int minute, int second, int millisecond) {
    return uint32_t(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
}

uint32_t CurrentTimeOfDaySeed() {
    const QTime now = QDateTime::currentDateTimeUtc().time();
    return TimeOfDaySeed(now.hour(), now.minute(), now.second(), now.msec());
}

void ShuffleEntries(QStringList& entries, TSlideRandom& random) {
    const qsizetype n = entries.size();
    if (n == 0) return;
    const uint32_t range = uint32_t(n - 1);
    for (qsizetype i = 0; i < n; ++i) entries.swapItemsAt(i, qsizetype(random.Next(range)));
}

} // namespace zapic
