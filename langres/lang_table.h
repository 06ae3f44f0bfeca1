#pragma once
// The text table of one language, generated at build time from a plain text file.
#include <cstddef>
#include <cstdint>

namespace zapic {
struct TLangEntry {
    uint32_t number;
    const char* text;
};
extern const TLangEntry kLangTable[];
extern const size_t kLangTableSize;
} // namespace zapic
