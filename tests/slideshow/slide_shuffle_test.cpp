/*
 * Checks the slide shuffle's pieces on their own: the random generator's draws and seed updates,
 * the time-of-day seed, and the shuffle of an entry list. The generator steps its seed as seed *
 * 134775813 + 1 modulo 2^32 and returns the top 32 bits of seed * range, so every expected value
 * can be worked by hand. The shuffle is checked on fixed seeds for exact orders and on several
 * seeds for keeping each entry once.
 */
#include <gtest/gtest.h>

#include "slideshow/slide_shuffle.h"
#include "tests/mainwindow/app_fixtures.h"

namespace zapic {
namespace {

// Next advances the seed before scaling it, so the first draw from seed 1 already uses 134775814,
// and a range of 0 still moves the seed on.
TEST(SlideShuffle, DrawsFollowTheGeneratorByHand) {
    // From seed 1: 1 * 134775813 + 1 = 134775814; 134775814 * 10 >> 32 = 0.
    // 134775814 * 134775813 + 1 = 3698175007 (mod 2^32); 3698175007 * 1000 >> 32 = 861.
    // 3698175007 * 134775813 + 1 = 870078620 (mod 2^32); 870078620 * (2^32 - 1) >> 32 = 870078619.
    // A range of 0 gives 0 but still advances the seed: 1172187917, then 2884733762 * 7 >> 32 = 4.
    TSlideRandom random(1);
    EXPECT_EQ(random.Next(10), 0u);
    EXPECT_EQ(random.Seed(), 134775814u);
    EXPECT_EQ(random.Next(1000), 861u);
    EXPECT_EQ(random.Next(0xFFFFFFFFu), 870078619u);
    EXPECT_EQ(random.Next(0), 0u);
    EXPECT_EQ(random.Seed(), 1172187917u);
    EXPECT_EQ(random.Next(7), 4u);
}

// Hours, minutes, seconds and milliseconds become milliseconds since midnight: 13 h 45 m 30.250 s
// is 46800000 + 2700000 + 30000 + 250 = 49530250.
TEST(SlideShuffle, SeedIsTheTimeOfDayInMilliseconds) {
    EXPECT_EQ(TimeOfDaySeed(0, 0, 0, 0), 0u);
    EXPECT_EQ(TimeOfDaySeed(13, 45, 30, 250), 49530250u);
    EXPECT_EQ(TimeOfDaySeed(23, 59, 59, 999), 86399999u);
}

// The expected orders fit entry i being exchanged in turn with entry draw i: for A B C D E swaps
// at 0, 2 and 3 give A C D B E, the no-op at 3 leaves it, and the last swap gives A C D E B. Two
// entries draw from a range of 1, which always gives 0, so they always swap; one entry draws from
// a range of 0 and stays.
TEST(SlideShuffle, ExchangesInOrderWithTheDrawnIndex) {
    // Seed 49530250, n = 5, R = 4: draws 0, 2, 3, 3, 3, so A B C D E -> A C D E B.
    struct Case {
        QStringList in, out;
    } cases[] = {
        {{}, {}},
        {{"A"}, {"A"}},
        {{"A", "B"}, {"B", "A"}},
        {{"A", "B", "C", "D", "E"}, {"A", "C", "D", "E", "B"}},
    };
    for (Case& c : cases) {
        TSlideRandom random(49530250);
        ShuffleEntries(c.in, random);
        EXPECT_EQ(c.in, c.out);
    }
}

// Sorting numerically and comparing with the original proves each of the 50 entries survives
// exactly once, and EXPECT_NE checks each seed really reorders them, including seed 0 and the
// largest 32-bit value.
TEST(SlideShuffle, EveryEntryStaysExactlyOnce) {
    QStringList entries;
    for (int i = 0; i < 50; ++i) entries << QString::number(i);
    for (uint32_t seed : {0u, 1u, 86399999u, 0xFFFFFFFFu}) {
        QStringList shuffled = entries;
        TSlideRandom random(seed);
        ShuffleEntries(shuffled, random);
        QStringList sorted = shuffled;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        EXPECT_EQ(sorted, entries);
        EXPECT_NE(shuffled, entries);
    }
}

} // namespace
} // namespace zapic
