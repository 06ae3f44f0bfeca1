#pragma once
// The colour description of an HEVC stream's sequence parameter set (its VUI): libheif 1.15
// reads colours only from a `colr` box, and HEIF files whose writer put them in the stream alone
// (libheif's own HEVC writer among them) would otherwise lose their primaries and transfer.
#include <cstddef>
#include <cstdint>

namespace zapic {

struct TVideoColours {
    int primaries = 2, transfer = 2, matrix = 2;
    bool fullRange = false;
};

// From the first sequence parameter set of an `hvcC` box's payload (the configuration record);
// false when there is none, it is damaged, or it describes no colours.
bool HEVCColourDescription(const uint8_t* hvcC, size_t size, TVideoColours& colours);

// The payload of the first `hvcC` box among the item properties of an ISO base media file;
// null when there is none.
const uint8_t* FindHEVCConfiguration(const uint8_t* data, size_t size, size_t& payloadSize);

} // namespace zapic
