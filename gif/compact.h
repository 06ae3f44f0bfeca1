#pragma once
// Colour-map compaction: entries sorted by use, unused ones dropped, pixels renumbered.
#include <cstdint>

#include "gif/gif_color_map.h"

namespace zapic {

class TGIFSubImage;

struct UsageEntry {
    uint32_t Count;
    uint32_t Index;  // the entry's index before sorting
};
using TUsageHistogram = UsageEntry[TGIFColorMap::MaxColors];
using TColorRemap = uint8_t[TGIFColorMap::MaxColors];

// A local map counts its frame's pixels; the global map those of every frame drawn with it.
void CountUsage(TGIFColorMap& map, TUsageHistogram& histogram);
// Every pixel p of the affected frames becomes table[p], and so does a transparent index.
void RemapPixels(TGIFColorMap& map, const TColorRemap& table);
// Sorts by decreasing use; false when there was nothing to do (fewer than 2 entries, or a
// global map of an image without frames).
bool Compact(TGIFColorMap& map);

} // namespace zapic
