/*
 * Converts playlist bytes to lines and back. Reading accepts CR, LF or CRLF endings and stops at
 * the first NUL byte; writing ends every entry with CRLF.
 */
#include "config/playlist_text.h"

#include <cstring>

namespace zapic {

std::vector<std::string> ParsePlaylistText(const uint8_t* data, size_t size) {
    if (const void* nul = size ? std::memchr(data, 0, size) : nullptr)
        size = size_t(static_cast<const uint8_t*>(nul) - data);
    std::vector<std::string> entries;
    size_t start = 0;
    size_t i = 0;
    while (i < size) {
        const uint8_t c = data[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        entries.emplace_back(reinterpret_cast<const char*>(data + start), i - start);
        // A CR directly followed by LF counts as one ending, so "a\r\nb" gives {"a", "b"}, while
        // "a\n\nb" keeps an empty middle entry.
        i += (c == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    // A last line that has no line ending still counts as an entry.
    if (start < size) entries.emplace_back(reinterpret_cast<const char*>(data + start), size - start);
    return entries;
}

std::string FormatPlaylistText(const std::vector<std::string>& entries) {
    size_t total = 0;
    for (const std::string& entry : entries) total += entry.size() + 2;
    std::string text;
    text.reserve(total);
    for (const std::string& entry : entries) {
        text += entry;
        text += "\r\n";
    }
    return text;
}

} // namespace zapic
