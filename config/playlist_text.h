#pragma once
// The playlist file's text: one entry per line, each line ended by CR LF. Toolkit-free, so
// that the fuzz build reads it too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zapic {

// A line ends at CR LF, a lone CR or a lone LF; a NUL byte ends the text; a last line without
// a line end counts, and no empty entry follows the final line end.
std::vector<std::string> ParsePlaylistText(const uint8_t* data, size_t size);

// Every entry followed by CR LF; no entries give no bytes.
std::string FormatPlaylistText(const std::vector<std::string>& entries);

} // namespace zapic
