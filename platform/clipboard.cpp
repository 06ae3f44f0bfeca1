/*
 * Keeps a process-wide clipboard. A locked name list maps registered format names to numbers from
 * 0xC000, and TMemoryClipboard stores one byte block per format in a locked, ordered map.
 * Clipboard and SetClipboard read or swap the one installed clipboard. The name list and the
 * installed pointer live in heap objects that are reached through function-local statics and never
 * deleted.
 */
#include "platform/clipboard.h"

namespace zapic {

namespace {

constexpr uint32_t FirstRegisteredFormat = 0xC000;
constexpr uint32_t LastRegisteredFormat = 0xFFFF;

struct FormatNames {
    std::mutex lock;
    std::vector<std::string> names; // index + FirstRegisteredFormat is the number
};

FormatNames& Names() {
    static FormatNames* names = new FormatNames;
    return *names;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

struct Installed {
    std::mutex lock;
    std::unique_ptr<TClipboard> clipboard = std::make_unique<TMemoryClipboard>();
};

Installed& Current() {
    static Installed* installed = new Installed;
    return *installed;
}

} // namespace

uint32_t RegisterClipboardFormat(const std::string& name) {
    if (name.empty()) return 0;
    FormatNames& n = Names();
    std::lock_guard guard(n.lock);
    std::string key = Lower(name);
    for (size_t i = 0; i < n.names.size(); ++i)
        if (Lower(n.names[i]) == key) return FirstRegisteredFormat + uint32_t(i);
    // Numbers run from 0xC000 to 0xFFFF, so there are at most 0x4000 names: with 0x3FFF names
    // stored the next one gets 0xFFFF, and with 0x4000 stored the call returns 0.
    if (n.names.size() > LastRegisteredFormat - FirstRegisteredFormat) return 0;
    n.names.push_back(name);
    return FirstRegisteredFormat + uint32_t(n.names.size() - 1);
}

std::string GetClipboardFormatName(uint32_t format) {
    FormatNames& n = Names();
    std::lock_guard guard(n.lock);
    if (format < FirstRegisteredFormat || format - FirstRegisteredFormat >= n.names.size()) return "";
    return n.names[format - FirstRegisteredFormat];
}

void TMemoryClipboard::Clear() {
    std::lock_guard guard(lock_);
    blocks_.clear();
}

bool TMemoryClipboard::HasFormat(uint32_t format) const {
    std::lock_guard guard(lock_);
    return blocks_.count(format) != 0;
}

std::optional<std::vector<uint8_t>> TMemoryClipboard::GetData(uint32_t format) const {
    std::lock_guard guard(lock_);
    auto it = blocks_.find(format);
    if (it == blocks_.end()) return std::nullopt;
    return it->second;
}

bool TMemoryClipboard::SetData(uint32_t format, std::vector<uint8_t> data) {
    std::lock_guard guard(lock_);
    // Format 0 is refused, so the 0 that a failed registration returns never names a block.
    if (refuse_ || format == 0) return false;
    blocks_[format] = std::move(data);
    return true;
}

std::vector<uint32_t> TMemoryClipboard::Formats() const {
    std::lock_guard guard(lock_);
    std::vector<uint32_t> formats;
    for (auto& entry : blocks_) formats.push_back(entry.first);
    return formats;
}

void TMemoryClipboard::SetRefuseWrites(bool value) {
    std::lock_guard guard(lock_);
    refuse_ = value;
}

TClipboard& Clipboard() {
    Installed& i = Current();
    std::lock_guard guard(i.lock);
    return *i.clipboard;
}

std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard) {
    // A null argument installs a fresh, empty in-memory clipboard; after the swap, clipboard holds
    // the previous one.
    if (!clipboard) clipboard = std::make_unique<TMemoryClipboard>();
    Installed& i = Current();
    std::lock_guard guard(i.lock);
    std::swap(i.clipboard, clipboard);
    return clipboard;
}

} // namespace zapic
