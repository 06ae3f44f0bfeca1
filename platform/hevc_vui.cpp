/*
 * Recovers the colour description from the VUI of an HEVC sequence parameter set.
 * FindHEVCConfiguration walks the file's item properties to the first `hvcC` payload.
 * HEVCColourDescription walks that configuration record's NAL arrays to the first SPS and hands it
 * to ParseSPS. ParseSPS skips every field before the VUI with a BitReader that strips emulation
 * prevention bytes. The reader only sets a failure flag on overrun, so ParseSPS checks it once at
 * the end and writes `colours` only when every read succeeded.
 */
#include "platform/hevc_vui.h"

#include <algorithm>
#include <vector>

#include "platform/iso_boxes.h"

namespace zapic {

namespace {

// Bits of a NAL unit's payload, emulation prevention bytes taken out; reading past the end
// marks the reader failed and gives zeros.
class BitReader {
public:
    // In a NAL unit a 0x03 after two zero bytes is inserted padding and is dropped. The zero count
    // restarts after it, so 00 00 03 00 00 03 01 becomes 00 00 00 00 01.
    BitReader(const uint8_t* nal, size_t size) {
        bytes_.reserve(size);
        int zeros = 0;
        for (size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && nal[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = nal[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(nal[i]);
        }
    }

    // Reads most significant bit first from bit index `at_`. Running out returns 0 and drops the
    // bits already gathered.
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (at_ >= bytes_.size() * 8) {
                failed_ = true;
                return 0;
            }
            v = v << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        return v;
    }
    bool Flag() { return Bits(1) != 0; }
    // Moves the position without reading. Once past the end, every later Bits call fails too.
    void Skip(size_t n) {
        at_ += n;
        if (at_ > bytes_.size() * 8) failed_ = true;
    }
    // ue(v); values beyond 32 bits are damage.
    uint32_t Golomb() {
        // Counts leading zeros, then adds the same number of bits: 00101 has two zeros, then `01`,
        // giving 2^2 - 1 + 1 = 4. Flag keeps returning 0 after a failure, so the loop needs the
        // failed_ check to end.
        int zeros = 0;
        while (!Flag()) {
            if (failed_ || ++zeros > 31) {
                failed_ = true;
                return 0;
            }
        }
        return zeros ? (uint32_t(1) << zeros) - 1 + Bits(zeros) : 0;
    }
    // se(v) takes as many bits as ue(v); the value is only skipped, so it is not mapped to a sign.
    void SignedGolomb() { Golomb(); }
    bool Failed() const { return failed_; }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    bool failed_ = false;
};

// maxSubLayersMinus1 comes from 3 bits, so at most 7, which fits the arrays of 8. The two reserved
// bits per unused slot up to 8 are present only when there are sub-layers.
void SkipProfileTierLevel(BitReader& r, int maxSubLayersMinus1) {
    r.Skip(88); // general profile space, tier, idc, compatibility and constraint flags
    r.Skip(8);  // general level
    bool profile[8] = {}, level[8] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) profile[i] = r.Flag(), level[i] = r.Flag();
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i) r.Skip(2);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (profile[i]) r.Skip(88);
        if (level[i]) r.Skip(8);
    }
}

void SkipScalingListData(BitReader& r) {
    // sizeId 3 has only matrices 0 and 3, hence the step of 3.
    for (int size = 0; size < 4 && !r.Failed(); ++size)
        for (int matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
            // Without prediction mode the list is given by a reference delta alone.
            if (!r.Flag()) {
                r.Golomb();
                continue;
            }
            // 16 coefficients for sizeId 0 (1 << 4), 64 for the larger ones (capped from 256 and
            // 1024).
            const int coefficients = std::min(64, 1 << (4 + (size << 1)));
            // Larger lists carry a DC coefficient first.
            if (size > 1) r.SignedGolomb();
            for (int i = 0; i < coefficients && !r.Failed(); ++i) r.SignedGolomb();
        }
}

// st_ref_pic_set of a sequence parameter set; `deltaPocs` holds each earlier set's count.
bool SkipShortTermRefPicSet(BitReader& r, size_t index, std::vector<uint32_t>& deltaPocs) {
    // The first set cannot be predicted, so its prediction flag is absent rather than read.
    const bool predicted = index != 0 && r.Flag();
    uint32_t count = 0;
    if (predicted) {
        r.Flag();   // delta_rps_sign
        r.Golomb(); // abs_delta_rps_minus1
        const uint32_t reference = deltaPocs[index - 1];
        // A predicted set has one entry more than the set it refers to. use_delta_flag is present
        // only when the picture is not used and counts as set otherwise. With reference 2 and flag
        // pairs (1), (0,0), (0,1) the count is 2.
        for (uint32_t j = 0; j <= reference && !r.Failed(); ++j) {
            const bool used = r.Flag();
            const bool delta = used || r.Flag();
            if (delta) ++count;
        }
    } else {
        const uint32_t negative = r.Golomb(), positive = r.Golomb();
        // Bounds the loop below; larger counts are taken as damage.
        if (negative > 16 || positive > 16) return false;
        for (uint32_t i = 0; i < negative + positive && !r.Failed(); ++i) r.Golomb(), r.Flag();
        count = negative + positive;
    }
    // Kept so that the next predicted set can read this one's size at index - 1.
    deltaPocs.push_back(count);
    return !r.Failed();
}

bool ParseSPS(const uint8_t* nal, size_t size, TVideoColours& colours) {
    // The two header bytes plus at least one payload byte.
    if (size < 3) return false;
    BitReader r(nal + 2, size - 2); // past the NAL unit header
    r.Skip(4);                      // sps_video_parameter_set_id
    // sps_max_sub_layers_minus1; the bit after it is temporal ID nesting.
    const int maxSubLayersMinus1 = int(r.Bits(3));
    r.Skip(1);
    SkipProfileTierLevel(r, maxSubLayersMinus1);
    r.Golomb(); // sps_seq_parameter_set_id
    // chroma_format_idc 3 brings a separate colour plane flag.
    if (r.Golomb() == 3) r.Skip(1); // chroma_format_idc, separate_colour_plane_flag
    r.Golomb(), r.Golomb();         // width, height
    if (r.Flag()) r.Golomb(), r.Golomb(), r.Golomb(), r.Golomb(); // conformance window
    r.Golomb(), r.Golomb();                                        // bit depths
    // Width of each long-term POC below: log2_max_pic_order_cnt_lsb_minus4 + 4.
    const uint32_t pocBits = r.Golomb() + 4;
    const bool orderingForAll = r.Flag();
    // With the flag clear only the last sub-layer has ordering info: for maxSubLayersMinus1 = 2
    // that is one triple instead of three.
    for (int i = orderingForAll ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) r.Golomb(), r.Golomb(), r.Golomb();
    for (int i = 0; i < 6; ++i) r.Golomb(); // block sizes and transform hierarchy depths
    // Short-circuit: the data-present flag exists only when scaling lists are enabled.
    if (r.Flag() && r.Flag()) SkipScalingListData(r);
    r.Skip(2); // amp, sample adaptive offset
    // PCM enabled: two 4-bit depths, two block sizes, then the loop filter flag.
    if (r.Flag()) {
        r.Skip(8);              // PCM bit depths
        r.Golomb(), r.Golomb(); // PCM block sizes
        r.Skip(1);
    }
    const uint32_t sets = r.Golomb();
    // Bounds the loop and the vector; more sets are taken as damage.
    if (sets > 64) return false;
    std::vector<uint32_t> deltaPocs;
    for (uint32_t i = 0; i < sets; ++i)
        if (!SkipShortTermRefPicSet(r, i, deltaPocs)) return false;
    if (r.Flag()) {
        const uint32_t longTerm = r.Golomb();
        // Caps both the loop and each skip; larger values are taken as damage.
        if (longTerm > 32 || pocBits > 16) return false;
        for (uint32_t i = 0; i < longTerm; ++i) r.Skip(pocBits + 1);
    }
    r.Skip(2); // temporal MVP, strong intra smoothing
    if (!r.Flag()) return false; // no VUI
    // Code 255 (extended sample aspect ratio) is followed by a 16-bit width and height.
    if (r.Flag() && r.Bits(8) == 255) r.Skip(32); // aspect ratio
    if (r.Flag()) r.Skip(1);                      // overscan
    if (!r.Flag()) return false;                  // no video signal type
    r.Skip(3);                                    // video_format
    const bool fullRange = r.Flag();
    if (!r.Flag()) return false; // no colour description
    // Filled in a local so that `colours` keeps its values on failure.
    TVideoColours c;
    c.primaries = int(r.Bits(8)), c.transfer = int(r.Bits(8)), c.matrix = int(r.Bits(8));
    c.fullRange = fullRange;
    if (r.Failed()) return false;
    colours = c;
    return true;
}

} // namespace

// The record's fixed part is 22 bytes, followed by the array count. Each array has a byte whose
// low 6 bits give the NAL type, then a 16-bit NAL count, then each NAL with a 16-bit length. Every
// check compares against size - at, which cannot go negative because `at` never passes size.
bool HEVCColourDescription(const uint8_t* hvcC, size_t size, TVideoColours& colours) {
    if (size < 23) return false;
    const int arrays = hvcC[22];
    size_t at = 23;
    for (int a = 0; a < arrays; ++a) {
        if (size - at < 3) return false;
        const int type = hvcC[at] & 0x3F;
        const int count = hvcC[at + 1] << 8 | hvcC[at + 2];
        at += 3;
        for (int n = 0; n < count; ++n) {
            if (size - at < 2) return false;
            const size_t length = size_t(hvcC[at] << 8 | hvcC[at + 1]);
            at += 2;
            if (length > size - at) return false;
            // Type 33 is the sequence parameter set. Only the first one is parsed, whatever its
            // result.
            if (type == 33) return ParseSPS(hvcC + at, length, colours);
            at += length;
        }
    }
    return false;
}

// Stops at the first `hvcC`; payloadSize is left untouched when none is found.
const uint8_t* FindHEVCConfiguration(const uint8_t* data, size_t size, size_t& payloadSize) {
    const uint8_t* found = nullptr;
    ForEachItemProperty(data, size, [&](std::string_view type, const uint8_t* box, size_t boxSize) {
        if (type != "hvcC") return false;
        found = box, payloadSize = boxSize;
        return true;
    });
    return found;
}

} // namespace zapic
