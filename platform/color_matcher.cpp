/*
 * Splits the colour table into three int channel arrays and fills every cache tag with 0xFFFFFFFF,
 * which no masked 24-bit key equals; Miss scans the table whenever Index finds no matching tag.
 */
#include "platform/color_matcher.h"

namespace zapic {

namespace {
constexpr size_t kSlots = 32768;
}

TColorMatcher::TColorMatcher(const std::vector<TRGBQuad>& table)
    : tags_(new uint32_t[kSlots]), indices_(new uint8_t[kSlots]) {
    size_t n = std::min<size_t>(table.size(), 256);
    for (size_t i = 0; i < n; ++i) {
        red_.push_back(table[i].rgbRed);
        green_.push_back(table[i].rgbGreen);
        blue_.push_back(table[i].rgbBlue);
    }
    std::fill_n(tags_.get(), kSlots, 0xFFFFFFFFu);
}

uint8_t TColorMatcher::Miss(uint32_t key, uint32_t slot) {
    int r = int((key >> 16) & 0xFF), g = int((key >> 8) & 0xFF), b = int(key & 0xFF);
    int best = 0, bestDistance = 1 << 30;
    for (size_t i = 0; i < red_.size(); ++i) {
        int dr = red_[i] - r, dg = green_[i] - g, db = blue_[i] - b;
        int d = dr * dr + dg * dg + db * db;
        // Strict less-than keeps the first entry on a tie, and an exact match ends the scan; an
        // empty table leaves best at 0. The result overwrites whatever colour held the slot
        // before.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    tags_[slot] = key;
    indices_[slot] = uint8_t(best);
    return uint8_t(best);
}

} // namespace zapic
