#pragma once
// Nearest colour-table entry for many colours in a row: the search result is cached per
// colour, so converting a true-colour picture costs one table scan per distinct colour.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace zapic {

class TColorMatcher {
public:
    explicit TColorMatcher(const std::vector<TRGBQuad>& table);

    // Index of the entry nearest to 0x00RRGGBB (squared RGB distance, first entry on a tie);
    // 0 for an empty table.
    uint8_t Index(uint32_t rgb) {
        uint32_t key = rgb & 0xFFFFFF;
        uint32_t slot = ((key >> 9) & 0x7C00) | ((key >> 6) & 0x03E0) | ((key >> 3) & 0x001F);
        if (tags_[slot] == key) return indices_[slot];
        return Miss(key, slot);
    }

private:
    uint8_t Miss(uint32_t key, uint32_t slot);

    std::vector<int> red_, green_, blue_;
    // Direct-mapped on 5 bits per channel; a tag above 0xFFFFFF marks an empty slot.
    std::unique_ptr<uint32_t[]> tags_;
    std::unique_ptr<uint8_t[]> indices_;
};

} // namespace zapic
