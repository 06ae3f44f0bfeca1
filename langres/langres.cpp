/*
 * Serves the language library's exports from the generated table. An identifier becomes a table
 * number by subtracting the base, a linear search finds that number, and the text is copied out,
 * cut at a UTF-8 character boundary.
 */
#include "langres/langres.h"

#include <cstring>

#include "langres/lang_table.h"

namespace {
constexpr int32_t kBase = 4096;

const zapic::TLangEntry* find(uint32_t id) {
    // Identifiers below the base belong to no text, and subtracting would wrap around.
    if (id < uint32_t(kBase)) return nullptr;
    uint32_t number = id - uint32_t(kBase);
    for (size_t i = 0; i < zapic::kLangTableSize; ++i)
        if (zapic::kLangTable[i].number == number) return &zapic::kLangTable[i];
    return nullptr;
}

// Largest length <= limit that does not end inside a UTF-8 sequence.
size_t utf8Cut(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    // Example: limit 3 and "abé" (a, b, C3, A9). Byte 3 is a continuation byte, so the cut moves
    // back to 2 and "ab" is copied.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}
} // namespace

int32_t GetLangResStart(void) { return kBase; }

int32_t LangResLoadString(uint32_t id, char* buffer, int32_t bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = '\0';
    const zapic::TLangEntry* entry = find(id);
    if (!entry) return 0;
    size_t length = utf8Cut(entry->text, std::strlen(entry->text), size_t(bufferSize) - 1);
    std::memcpy(buffer, entry->text, length);
    buffer[length] = '\0';
    return int32_t(length);
}
