#pragma once
// LZW compression with the string table in a fixed open-addressing hash table.
#include <cstdint>
#include <memory>

#include "gif/encode.h"

namespace zapic {

// 8009 (a prime) slots of key x 4096 + code; key = prefix code x 256 + pixel (20 bits).
// A slot whose upper 20 bits are all ones is free.
class THashTable {
public:
    static constexpr int SlotCount = 8009;
    static constexpr uint32_t FreeKey = 0xFFFFF;

    void ClearSlots();
    void InsertCode(uint32_t key, int code) {
        int slot = HashSlot(key);
        while ((Slots[slot] >> 12) != FreeKey) slot = NextSlot(slot);
        Slots[slot] = (key << 12) | uint32_t(code);
    }
    int FindCode(uint32_t key) const {
        int slot = HashSlot(key);
        for (;;) {
            const uint32_t entry = Slots[slot];
            const uint32_t k = entry >> 12;
            if (k == key) return int(entry & 0xFFF);
            if (k == FreeKey) return -1;
            slot = NextSlot(slot);
        }
    }

    static int HashSlot(uint32_t key) { return int((key ^ (key >> 4)) % SlotCount); }
    // From a non-zero slot this doubles the slot modulo 8009.
    static int NextSlot(int slot) {
        const int step = slot == 0 ? 1 : SlotCount - slot;
        slot -= step;
        return slot < 0 ? slot + SlotCount : slot;
    }

    uint32_t Slots[SlotCount];
};

class TLZWEncoder final : public TGIFEncoder {
protected:
    void EmitCode(int code) override;
    void EmitClear() override;
    void CompressPixels() override;

private:
    // EmitCode without the virtual call, for the pixel loop.
    void Emit(int code) {
        PackCode(code);
        // Grows where a decoder grows: after the code that fills the last entry of this size.
        if (NextFreeCode > MaxCode || JustCleared) {
            if (JustCleared) {
                CodeSize = InitialCodeSize;
                MaxCode = (1 << CodeSize) - 1;
                JustCleared = false;
            } else {
                ++CodeSize;
                MaxCode = CodeSize >= 12 ? 4096 : (1 << CodeSize) - 1;
            }
        }
    }

    int PrefixCode = 0;
    int NextFreeCode = 0;
    std::unique_ptr<THashTable> StringTable;
};

} // namespace zapic
