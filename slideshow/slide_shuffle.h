#pragma once
// The slide show's random order: a 32-bit linear congruential generator seeded from the time
// of day, and a shuffle by exchanges that keeps every entry exactly once.
#include <QStringList>
#include <cstdint>

namespace zapic {

class TSlideRandom {
public:
    explicit TSlideRandom(uint32_t seed = 0) : seed_(seed) {}
    uint32_t Seed() const { return seed_; }
    // A draw from 0 .. range - 1 (0 when range is 0): the seed advances to
    // seed * 134775813 + 1 (mod 2^32), and the draw is the high half of seed * range.
    uint32_t Next(uint32_t range);

private:
    uint32_t seed_;
};

// Milliseconds since midnight: ((hour * 60 + minute) * 60 + second) * 1000 + millisecond.
uint32_t TimeOfDaySeed(int hour, int minute, int second, int millisecond);
// The same from the current UTC time of day.
uint32_t CurrentTimeOfDaySeed();

// For i = 0 .. n - 1, exchanges entry i with entry Next(n - 1). The last index is never drawn,
// so the orders are not equally likely; two entries are always swapped.
void ShuffleEntries(QStringList& entries, TSlideRandom& random);

} // namespace zapic
