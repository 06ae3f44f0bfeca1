#include "gif/lzw_encoder.h"

#include <cstring>

namespace zapic {

void THashTable::ClearSlots() { std::memset(Slots, 0xFF, sizeof(Slots)); }

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    StringTable->ClearSlots();
    NextFreeCode = ClearCode + 2;
}

void TLZWEncoder::EmitCode(int code) { Emit(code); }

void TLZWEncoder::CompressPixels() {
    struct TableOwner {
        std::unique_ptr<THashTable>& table;
        ~TableOwner() { table.reset(); }
    } owner{StringTable};
    StringTable = std::make_unique<THashTable>();
    EmitClear();

    const unsigned limit = unsigned(ColorLimit);
    THashTable& table = *StringTable;
    if (*Cursor >= limit) FailColor();
    int prefix = *Cursor;
    // The row walk kept in locals; Cursor and RowLeft are written back only at row changes.
    const uint8_t* p = Cursor;
    int64_t left = RowLeft;
    for (;;) {
        if (--left == 0) {
            Cursor = p + 1;
            RowLeft = 0;
            if (!NextRow()) break;
            p = Cursor;
            left = RowLeft;
        } else {
            ++p;
        }
        const unsigned c = *p;
        if (c >= limit) FailColor();
        const uint32_t key = (uint32_t(prefix) << 8) | c;
        const int found = table.FindCode(key);
        if (found >= 0) {
            prefix = found;
            continue;
        }
        Emit(prefix);
        prefix = int(c);
        if (NextFreeCode < 4095) {
            table.InsertCode(key, NextFreeCode);
            ++NextFreeCode;
        } else {
            EmitClear();
        }
    }
    Emit(prefix);
}

} // namespace zapic
