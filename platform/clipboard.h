#pragma once
// The clipboard: contents under format numbers, each a byte block (the stand-in for the
// platform's global memory blocks). The GUI installs a clipboard over the desktop's; tests and
// toolkit-free programs use the in-memory one.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zapic {

// Predefined formats, with the platform's numbers. CF_BITMAP and CF_DIB blocks hold a packed
// DIB (info header, colour table, pixel rows).
constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_METAFILEPICT = 3;
constexpr uint32_t CF_DIB = 8;
constexpr uint32_t CF_PALETTE = 9;
constexpr uint32_t CF_ENHMETAFILE = 14;

// Registered formats: a name gives the same number for the whole process (names compare
// without regard to case), numbered from 0xC000. Returns 0 for an empty name or when the
// numbers are used up.
uint32_t RegisterClipboardFormat(const std::string& name);
// The name of a registered format; "" for a predefined or unknown number.
std::string GetClipboardFormatName(uint32_t format);

class TClipboard {
public:
    virtual ~TClipboard() = default;
    // Empties the clipboard; a new content starts with this.
    virtual void Clear() = 0;
    virtual bool HasFormat(uint32_t format) const = 0;
    // A copy of the block stored under the format, or none.
    virtual std::optional<std::vector<uint8_t>> GetData(uint32_t format) const = 0;
    // Adds (or replaces) one format of the current content; false when the clipboard refuses.
    virtual bool SetData(uint32_t format, std::vector<uint8_t> data) = 0;
    virtual std::vector<uint32_t> Formats() const = 0;
};

class TMemoryClipboard : public TClipboard {
public:
    void Clear() override;
    bool HasFormat(uint32_t format) const override;
    std::optional<std::vector<uint8_t>> GetData(uint32_t format) const override;
    bool SetData(uint32_t format, std::vector<uint8_t> data) override;
    std::vector<uint32_t> Formats() const override;

    // Makes SetData refuse, as a clipboard held by another program does.
    void SetRefuseWrites(bool value);

private:
    mutable std::mutex lock_;
    std::map<uint32_t, std::vector<uint8_t>> blocks_;
    bool refuse_ = false;
};

// The clipboard the program uses: an in-memory one until another is installed.
TClipboard& Clipboard();
// Installs a clipboard (none: a fresh in-memory one) and returns the previous one. References
// from Clipboard() taken before stay valid only as long as the returned object lives.
std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard);

} // namespace zapic
