/*
 * Answers a version-data query for one string: the sub-block must read
 * \StringFileInfo\<table>\<key>, where the table must match the data's single translation, and the
 * key is then looked up among the data's strings. Each part is compared without regard to ASCII
 * case; any mismatch gives no value.
 */
#include "mainwindow/version_data.h"

#include <cctype>
#include <cstdio>

namespace zapic {

namespace {
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

std::optional<std::string> VerQueryString(const TVersionData& data, std::string_view subBlock) {
    constexpr std::string_view kPrefix = "\\StringFileInfo\\";
    if (subBlock.size() < kPrefix.size() || !SameText(subBlock.substr(0, kPrefix.size()), kPrefix)) return std::nullopt;
    subBlock.remove_prefix(kPrefix.size());
    size_t slash = subBlock.find('\\');
    if (slash == std::string_view::npos) return std::nullopt;
    char table[9];
    // Low 16 bits first, each as four lowercase hex digits: Translation 0x04B00409 gives
    // "040904b0".
    std::snprintf(table, sizeof table, "%4.4x%4.4x", unsigned(data.Translation & 0xFFFF), unsigned(data.Translation >> 16));
    if (!SameText(subBlock.substr(0, slash), table)) return std::nullopt;
    std::string_view key = subBlock.substr(slash + 1);
    for (size_t i = 0; i < data.StringCount; ++i)
        if (SameText(key, data.Strings[i].Key)) return std::string(data.Strings[i].Value);
    return std::nullopt;
}

} // namespace zapic
