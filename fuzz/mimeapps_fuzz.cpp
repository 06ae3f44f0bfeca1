// The readers of mimeapps.list and of desktop entries, which the association rewrites. They live
// with the windows, which the fuzz build leaves out, so their toolkit-free source is compiled in.
#include <cstddef>
#include <cstdint>

#include "config/file_associations.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)zapic::DesktopEntryMimeTypes(text);
    const std::vector<std::string> types = {"image/bmp", "image/x-bmp"};
    const std::string once = zapic::MergeDefaultApplications(text, types, zapic::kDesktopFileId);
    // A second association changes nothing.
    if (zapic::MergeDefaultApplications(once, types, zapic::kDesktopFileId) != once) __builtin_trap();
    return 0;
}
