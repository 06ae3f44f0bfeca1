// The playlist file's reader. It lives with the windows, which the fuzz build leaves out, so
// its one toolkit-free source is compiled in here.
#include <cstddef>
#include <cstdint>

#include "config/playlist_text.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto entries = zapic::ParsePlaylistText(data, size);
    // Entries without line ends write out and read back the same.
    const std::string text = zapic::FormatPlaylistText(entries);
    const auto again = zapic::ParsePlaylistText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (again != entries) __builtin_trap();
    return 0;
}
