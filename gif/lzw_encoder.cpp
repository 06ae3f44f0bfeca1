#include "gif/lzw_encoder.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace zapic {

void THashTable::ClearSlots() { std::memset(Slots, 0xFF, sizeof(Slots)); }

// Codes outside the pixel loop (the end code) take the base packing and grow where a decoder
// grows: after the code that fills the last entry of this size.
void TLZWEncoder::Emit(int code) {
    PackCode(code);
    if (JustCleared) {
        CodeSize = InitialCodeSize;
        MaxCode = (1 << CodeSize) - 1;
        JustCleared = false;
    } else if (NextFreeCode > MaxCode) {
        ++CodeSize;
        MaxCode = CodeSize >= 12 ? 4096 : (1 << CodeSize) - 1;
    }
}

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    NextFreeCode = ClearCode + 2;
}

void TLZWEncoder::EmitCode(int code) { Emit(code); }

namespace {

inline void Store32(uint8_t* to, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &v, 4);
    } else {
        to[0] = uint8_t(v);
        to[1] = uint8_t(v >> 8);
        to[2] = uint8_t(v >> 16);
        to[3] = uint8_t(v >> 24);
    }
}

} // namespace

// The whole pixel loop keeps its state in locals: the code stream gathers in a 64-bit
// accumulator that goes out four bytes at a time, and one probe sequence both finds a string
// and, when it is missing, gives the free slot where it goes.
//
// Besides the hash table, each string remembers the child it last had (itself followed by one
// pixel, as pixel << 12 | code; all ones when there is none): pictures repeat, so the walk along
// a string mostly takes the same turns again, and a direct look-up is quicker than hashing.
void TLZWEncoder::CompressPixels() {
    auto table = std::make_unique<THashTable>();
    uint32_t* const slots = table->Slots;
    auto children = std::make_unique<std::array<uint32_t, 4096>>();
    uint32_t* const child = children->data();
    constexpr unsigned kBufferSize = 4096;
    uint8_t buffer[kBufferSize + 8];
    unsigned fill = 0;

    uint64_t acc = BitCount > 0 ? (BitBuffer & ((1u << BitCount) - 1)) : 0;
    int bits = BitCount;
    int codeSize = CodeSize;
    const int initialSize = InitialCodeSize;
    const uint32_t clearCode = uint32_t(ClearCode);
    const int initialMax = (1 << initialSize) - 1;
    int maxCode = MaxCode;
    int next = 0;

    const auto emit = [&](uint32_t code) {
        acc |= uint64_t(code) << bits;
        bits += codeSize;
        if (bits >= 32) {
            Store32(buffer + fill, uint32_t(acc));
            fill += 4;
            acc >>= 32;
            bits -= 32;
            if (fill >= kBufferSize) {
                PutBytes(buffer, fill);
                fill = 0;
            }
        }
    };
    // A code, then the wider codes a decoder moves to once the table has outgrown this size.
    const auto emitGrowing = [&](uint32_t code) {
        emit(code);
        if (next > maxCode) {
            ++codeSize;
            maxCode = codeSize >= 12 ? 4096 : (1 << codeSize) - 1;
        }
    };
    const auto clear = [&] {
        emit(clearCode);
        codeSize = initialSize;
        maxCode = initialMax;
        std::memset(slots, 0xFF, sizeof(table->Slots));
        children->fill(~0u);
        next = int(clearCode) + 2;
    };
    // Whole bytes go out, the bits of a partial byte stay with the base packing.
    const auto handBack = [&] {
        while (bits >= 8) {
            buffer[fill++] = uint8_t(acc);
            acc >>= 8;
            bits -= 8;
        }
        PutBytes(buffer, fill);
        fill = 0;
        BitBuffer = uint32_t(acc);
        BitCount = bits;
        CodeSize = codeSize;
        MaxCode = maxCode;
        NextFreeCode = next;
        JustCleared = false;
    };

    clear();
    const unsigned limit = unsigned(ColorLimit);
    if (*Cursor >= limit) {
        handBack();
        FailColor();
    }
    uint32_t prefix = *Cursor;
    const uint8_t* p = Cursor + 1;
    const uint8_t* end = Cursor + RowLeft;
    for (;;) {
        // Colours are checked a row ahead, so the pixel loop has one test less; the codes up
        // to a colour outside the table are still written before the failure.
        const uint8_t* stop = end;
        if (limit < 256) {
            stop = p;
            while (stop != end && *stop < limit) ++stop;
        }
        while (p != stop) {
            const uint32_t c = *p++;
            const uint32_t remembered = child[prefix];
            if ((remembered >> 12) == c) {
                prefix = remembered & 0xFFF;
                continue;
            }
            const uint32_t key = (prefix << 8) | c;
            uint32_t slot = THashTable::HashSlot(key);
            uint32_t entry = slots[slot];
            bool found = (entry >> 12) == key;
            while (!found && entry < (THashTable::FreeKey << 12)) {
                slot = THashTable::NextSlot(slot);
                entry = slots[slot];
                found = (entry >> 12) == key;
            }
            if (found) {
                child[prefix] = (c << 12) | (entry & 0xFFF);
                prefix = entry & 0xFFF;
                continue;
            }
            emitGrowing(prefix);
            if (next < 4095) {
                slots[slot] = (key << 12) | uint32_t(next);
                child[prefix] = (c << 12) | uint32_t(next);
                ++next;
                prefix = c;
            } else {
                prefix = c;
                clear();
            }
        }
        if (stop != end) {
            handBack();
            FailColor();
        }
        Cursor = end;
        RowLeft = 0;
        if (!NextRow()) break;
        p = Cursor;
        end = Cursor + RowLeft;
    }
    emitGrowing(prefix);
    handBack();
}

} // namespace zapic
