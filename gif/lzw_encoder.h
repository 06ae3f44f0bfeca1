#pragma once
// LZW compression with the string table in a fixed open-addressing hash table.
#include <cstdint>

#include "gif/encode.h"

namespace zapic {

// 8009 (a prime) slots of key x 4096 + code; key = prefix code x 256 + pixel (20 bits).
// A slot whose upper 20 bits are all ones is free.
class THashTable {
public:
    static constexpr int SlotCount = 8009;
    static constexpr uint32_t FreeKey = 0xFFFFF;

    void ClearSlots();

    // (key ^ key >> 4) modulo 8009. Keys have 20 bits, so one 64-bit multiply by the rounded-up
    // reciprocal gives the exact quotient; the compiler's general 32-bit form takes longer, and
    // this sits on the chain from one pixel to the next.
    static uint32_t HashSlot(uint32_t key) {
        const uint32_t h = key ^ (key >> 4);
        const uint32_t quotient = uint32_t((uint64_t(h) * kReciprocal) >> kShift);
        return h - quotient * uint32_t(SlotCount);
    }
    // From a non-zero slot this doubles the slot modulo 8009.
    static uint32_t NextSlot(uint32_t slot) {
        const uint32_t twice = slot * 2;
        const uint32_t next = twice >= uint32_t(SlotCount) ? twice - uint32_t(SlotCount) : twice;
        return slot == 0 ? uint32_t(SlotCount - 1) : next;
    }

    uint32_t Slots[SlotCount];

private:
    static constexpr int kShift = 48;
    static constexpr uint64_t kReciprocal = ((uint64_t(1) << kShift) + SlotCount - 1) / SlotCount;
};

class TLZWEncoder final : public TGIFEncoder {
protected:
    void EmitCode(int code) override;
    void EmitClear() override;
    void CompressPixels() override;

private:
    void Emit(int code);

    int NextFreeCode = 0;
};

} // namespace zapic
