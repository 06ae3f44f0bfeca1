/*
 * Keeps registry-style settings in one text file. TRegistry loads the whole file into a list of
 * keys when a key is opened, or when KeyExists is asked with no key open. It reads and writes the
 * open key's values in memory, and CloseKey writes the whole list back through FormatSettingsText
 * when anything changed. Parser turns the file's lines into keys and values, and
 * FormatSettingsText writes them in the form Parser reads back. Key paths and value names match
 * without regard to ASCII case throughout, and a file that cannot be read or parsed leaves an
 * empty list and a reason in damage_, which every read reports.
 */
#include "platform/settings_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/stream.h"

namespace zapic {

namespace {

// Gives the root's name, which starts every full key path; a value outside the enum falls back to
// the current user's root.
const char* RootName(THKey root) {
    switch (root) {
    case THKey::HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case THKey::HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case THKey::HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case THKey::HKEY_USERS: return "HKEY_USERS";
    case THKey::HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    }
    return "HKEY_CURRENT_USER";
}

// ASCII only: bytes outside A-Z, including those of multibyte characters, compare as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Key and value names compare as the registry compares them: without regard to case.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// True when `path` is a descendant of `key`, not the key itself. With key "HKEY_CURRENT_USER\A",
// the path "HKEY_CURRENT_USER\A\B" is below it, while "HKEY_CURRENT_USER\AB" fails because the
// byte after the key's length is 'B', not a backslash.
bool IsBelow(const std::string& path, const std::string& key) {
    return path.size() > key.size() && path[key.size()] == '\\' && SameName(path.substr(0, key.size()), key);
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

[[noreturn]] void GetFailed(const std::string& name, const std::string& why = {}) {
    throw ERegistryException("Failed to get data for " + Quoted(name) + (why.empty() ? "" : " (" + why + ")"));
}
[[noreturn]] void BadType(const std::string& name) {
    throw ERegistryException("Invalid data type for " + Quoted(name));
}
[[noreturn]] void SetFailed(const std::string& name) {
    throw ERegistryException("Failed to set data for " + Quoted(name));
}

// Makes `folder` and its missing parents; false when it cannot.
bool MakeFolders(const std::string& folder) {
    // An empty folder means the file sits in the working folder, so there is nothing to make.
    if (folder.empty()) return true;
    struct stat st{};
    // An existing entry counts only when it is a folder; a plain file in the way fails.
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = folder.find_last_of('/');
    // Parents are made first, down from the nearest existing one; slash > 0 stops the recursion at
    // the root "/".
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // EEXIST is accepted so that a folder made elsewhere between stat and mkdir still counts; new
    // folders get mode 0700, open only to their owner.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// "/a/b/s.reg" gives "/a/b"; a bare file name gives the empty string, which MakeFolders takes as
// nothing to make.
std::string FolderOf(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// ---- the text

class Parser {
public:
    Parser(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

    // Blank lines and lines starting with ';' are skipped anywhere. The first other line must be
    // exactly "REGEDIT4", and each line after it is either a key line or a value of the current
    // key. An empty file fails for lack of the header.
    std::vector<TRegistry::Key> Parse() {
        if (text_.size() > kMaxSettingsFileBytes) Fail("file too large");
        // Three leading bytes matching this prefix are skipped before the first line, so they do
        // not spoil the header comparison.
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
        bool header = false;
        std::string line;
        while (NextLogicalLine(line)) {
            if (line.empty() || line[0] == ';') continue;
            if (!header) {
                if (line != "REGEDIT4") Fail("no REGEDIT4 header");
                header = true;
            } else if (line[0] == '[') {
                Section(line);
            } else {
                ValueLine(line);
            }
        }
        if (!header) Fail("no REGEDIT4 header");
        // keys_ is moved out, leaving this Parser's list empty; ParseSettingsText makes a new
        // Parser for each call.
        return std::move(keys_);
    }

private:
    // lineNumber_ counts physical lines, so an error in a continued hex list names the last line
    // joined so far.
    [[noreturn]] void Fail(const std::string& why) const {
        throw ERegistryException("settings file damaged at line " + std::to_string(lineNumber_) + ": " + why);
    }

    // Carriage returns are dropped only at the end, so files with CRLF line ends read like LF
    // files.
    static std::string Trimmed(const std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
        while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
        return s.substr(b, e - b);
    }

    bool NextPhysicalLine(std::string& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string::npos) end = text_.size();
        line = Trimmed(text_.substr(pos_, end - pos_));
        // pos_ moves past the newline; on a last line without one it goes one past the end, which
        // the check above also treats as the end.
        pos_ = end + 1;
        ++lineNumber_;
        return true;
    }

    // A line of bytes ending in a backslash goes on in the next line.
    bool NextLogicalLine(std::string& line) {
        if (!NextPhysicalLine(line)) return false;
        // Only non-key lines containing "=hex" are joined, matching the continuations HexList
        // writes. For example, "\"b\"=hex:01,02,\" followed by "  03" gives "\"b\"=hex:01,02,03",
        // because the next line arrives trimmed.
        while (!line.empty() && line.back() == '\\' && line[0] != '[' && line.find("=hex") != std::string::npos) {
            line.pop_back();
            std::string more;
            if (!NextPhysicalLine(more)) Fail("line continued past the end");
            line += more;
        }
        return true;
    }

    void Section(const std::string& line) {
        // Key lines must look like "[HKEY_...]"; lines starting "[-" are refused, not applied.
        if (line.size() < 3 || line.back() != ']' || line[1] == '-') Fail("bad key line");
        std::string path = line.substr(1, line.size() - 2);
        // The "HKEY_" check is case-sensitive and a trailing backslash is refused, so stored paths
        // keep the form FullPath builds.
        if (path.rfind("HKEY_", 0) != 0 || path.back() == '\\') Fail("bad key name");
        // A key named twice, in any case, is merged: "[HKEY_CURRENT_USER\A]" and a later
        // "[hkey_current_user\a]" share one Key, and later values go into the first entry.
        for (size_t i = 0; i < keys_.size(); ++i)
            if (SameName(keys_[i].Path, path)) {
                current_ = i;
                return;
            }
        keys_.push_back({path, {}});
        current_ = keys_.size() - 1;
    }

    // A quoted text starting at s[i] (the opening quote); i ends after the closing quote.
    std::string QuotedText(const std::string& s, size_t& i) const {
        if (i >= s.size() || s[i] != '"') Fail("text expected");
        std::string out;
        for (++i; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '"') {
                ++i;
                return out;
            }
            if (c == '\\') {
                if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) Fail("bad escape");
                out += s[++i];
            } else {
                out += c;
            }
        }
        Fail("unterminated text");
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        c = Lower(c);
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    uint32_t HexNumber(const std::string& s) const {
        // At most eight digits, so the value always fits 32 bits: "ffffffff" is the largest.
        if (s.empty() || s.size() > 8) Fail("bad number");
        uint32_t v = 0;
        for (char c : s) {
            const int d = HexDigit(c);
            if (d < 0) Fail("bad number");
            v = v * 16 + uint32_t(d);
        }
        return v;
    }

    std::vector<uint8_t> HexBytes(const std::string& s) const {
        std::vector<uint8_t> bytes;
        size_t i = 0;
        auto skipSpace = [&] {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        };
        skipSpace();
        // An empty or blank list gives no bytes, which is what "hex:" alone means for an empty
        // value.
        if (i == s.size()) return bytes;
        for (;;) {
            skipSpace();
            int value = 0, digits = 0;
            while (i < s.size() && HexDigit(s[i]) >= 0 && digits < 2) value = value * 16 + HexDigit(s[i++]), ++digits;
            // A trailing comma, as in "01,", fails here because no digits follow it.
            if (digits == 0) Fail("bad byte");
            bytes.push_back(uint8_t(value));
            skipSpace();
            if (i == s.size()) return bytes;
            if (s[i] != ',') Fail("bad byte list");
            ++i;
        }
    }

    void ValueLine(const std::string& line) {
        // current_ stays SIZE_MAX until the first key line, so a value before any key fails.
        if (current_ == SIZE_MAX) Fail("value outside a key");
        size_t i = 0;
        std::string name;
        // "@" names the key's default value, stored under the empty name.
        if (line[0] == '@') {
            i = 1;
        } else {
            name = QuotedText(line, i);
        }
        if (i >= line.size() || line[i] != '=') Fail("'=' expected");
        const std::string rest = line.substr(i + 1);
        TRegistry::Value value{name, REG_NONE, {}};
        if (!rest.empty() && rest[0] == '"') {
            size_t j = 0;
            const std::string text = QuotedText(rest, j);
            if (!Trimmed(rest.substr(j)).empty()) Fail("text after the value");
            value.Type = REG_SZ;
            // A quoted text becomes REG_SZ cut at its first zero byte, the same way WriteString
            // stores text.
            value.Data.assign(text.begin(), std::find(text.begin(), text.end(), '\0'));
        } else if (rest.rfind("dword:", 0) == 0) {
            // "dword:0000012c" gives 300, stored little-endian as 2c 01 00 00.
            const uint32_t v = HexNumber(rest.substr(6));
            value.Type = REG_DWORD;
            value.Data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        } else if (rest.rfind("hex:", 0) == 0) {
            value.Type = REG_BINARY;
            value.Data = HexBytes(rest.substr(4));
        } else if (rest.rfind("hex(", 0) == 0) {
            const size_t close = rest.find("):");
            if (close == std::string::npos) Fail("bad value type");
            // The type number is hex, so "hex(2):" is REG_EXPAND_SZ; types not handled below, such
            // as hex(7), keep their bytes as they are.
            value.Type = HexNumber(rest.substr(4, close - 4));
            value.Data = HexBytes(rest.substr(close + 2));
            if (value.Type == REG_SZ || value.Type == REG_EXPAND_SZ) {
                // Stored with its terminating zero; the text ends at the first zero.
                auto zero = std::find(value.Data.begin(), value.Data.end(), uint8_t(0));
                value.Data.erase(zero, value.Data.end());
            }
        } else {
            Fail("bad value");
        }
        auto& values = keys_[current_].Values;
        // A value named twice in one key keeps its first position but takes the last line's type
        // and data.
        for (auto& existing : values)
            if (SameName(existing.Name, name)) {
                existing = std::move(value);
                return;
            }
        values.push_back(std::move(value));
    }

    std::string text_;
    // Byte offset in text_ of the next unread line.
    size_t pos_ = 0;
    int lineNumber_ = 0;
    std::vector<TRegistry::Key> keys_;
    // Index into keys_ of the key that value lines belong to. It is an index, not a pointer,
    // because push_back in Section can move the elements.
    size_t current_ = SIZE_MAX;
};

// Escapes the same two characters QuotedText undoes, so a name or text survives a write and a read
// unchanged.
std::string QuotedForFile(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// `lead` is the width of the line before the list. After a comma, once the line passes 74 columns,
// it ends in a backslash and goes on in a line indented by two spaces, which NextLogicalLine joins
// back. With "@=hex:" (lead 6) each byte adds 3 columns, so the first break comes after the 23rd
// byte, at column 75.
std::string HexList(const std::vector<uint8_t>& bytes, size_t lead) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    size_t column = lead;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            if (column > 74) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// Control bytes such as newlines or zeros would break the line structure inside quotes, so
// FormatSettingsText writes such texts as hex; bytes from 0x80 up count as plain.
bool PlainText(const std::vector<uint8_t>& data) {
    for (uint8_t c : data)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

} // namespace

// Raises ERegistryException from Parser::Fail at the first bad line; no partial list is returned.
std::vector<TRegistry::Key> ParseSettingsText(const uint8_t* data, size_t size) { return Parser(data, size).Parse(); }

std::string FormatSettingsText(const std::vector<TRegistry::Key>& keys) {
    std::string out = "REGEDIT4\n";
    for (const auto& key : keys) {
        out += "\n[" + key.Path + "]\n";
        for (const auto& value : key.Values) {
            std::string line = value.Name.empty() ? "@=" : QuotedForFile(value.Name) + "=";
            if (value.Type == REG_SZ && PlainText(value.Data)) {
                line += QuotedForFile(std::string(value.Data.begin(), value.Data.end()));
            } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
                char number[16];
                const uint32_t v = uint32_t(value.Data[0]) | uint32_t(value.Data[1]) << 8 |
                                   uint32_t(value.Data[2]) << 16 | uint32_t(value.Data[3]) << 24;
                // 300 is written as "dword:0000012c": eight lowercase digits, as HexNumber reads
                // them.
                std::snprintf(number, sizeof number, "dword:%08x", v);
                line += number;
            } else if (value.Type == REG_BINARY) {
                line += "hex:";
                line += HexList(value.Data, line.size());
            } else {
                // Texts with control characters and the other types go as bytes.
                std::vector<uint8_t> bytes = value.Data;
                // The zero is added because ValueLine cuts these types at their first zero; a text
                // with an embedded zero therefore reads back only up to that zero.
                if (value.Type == REG_SZ || value.Type == REG_EXPAND_SZ) bytes.push_back(0);
                char type[24];
                std::snprintf(type, sizeof type, "hex(%x):", unsigned(value.Type));
                line += type;
                line += HexList(bytes, line.size());
            }
            out += line + "\n";
        }
    }
    return out;
}

// Each directory is taken only when it is absolute; without a usable HOME the user's passwd entry
// is used, and "/tmp" when there is none.
std::string DefaultSettingsFile() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Holmvarde/zapic.reg";
}

TRegistry::TRegistry(std::string fileName) : fileName_(std::move(fileName)) {}

TRegistry::~TRegistry() {
    try {
        CloseKey();
    } catch (...) {
        // A destructor cannot report; CloseKey is the place to see write failures.
    }
}

// A leading backslash makes `key` relative to the root instead of the open key, and outer
// backslashes are dropped. With "HKEY_CURRENT_USER\A" open, "B\" gives "HKEY_CURRENT_USER\A\B",
// "\B" gives "HKEY_CURRENT_USER\B", and "" gives the open key itself.
std::string TRegistry::FullPath(const std::string& key) const {
    std::string relative = key;
    const bool absolute = !relative.empty() && relative[0] == '\\';
    while (!relative.empty() && relative.front() == '\\') relative.erase(0, 1);
    while (!relative.empty() && relative.back() == '\\') relative.pop_back();
    std::string base = (open_ && !absolute) ? current_ : std::string(RootName(RootKey));
    return relative.empty() ? base : base + "\\" + relative;
}

// Rebuilds keys_ from the file on each call, dropping unsaved changes. A missing file is an empty,
// sound store; any other failure to stat, read or parse leaves keys_ empty with the reason in
// damage_.
void TRegistry::Load() {
    keys_.clear();
    damage_.clear();
    struct stat st{};
    if (stat(fileName_.c_str(), &st) != 0) {
        if (errno != ENOENT) damage_ = "settings file cannot be read";
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        damage_ = "settings file is not a file";
        return;
    }
    // Checked before reading, so an oversized file is never loaded into memory.
    if (uint64_t(st.st_size) > kMaxSettingsFileBytes) {
        damage_ = "settings file too large";
        return;
    }
    try {
        const std::vector<uint8_t> bytes = ReadWholeFile(fileName_);
        keys_ = ParseSettingsText(bytes.data(), bytes.size());
    } catch (const Exception& error) {
        keys_.clear();
        damage_ = error.what();
    }
}

// The pointer is into keys_ and holds only until keys_ next grows.
TRegistry::Key* TRegistry::FindKey(const std::string& fullPath) {
    for (auto& key : keys_)
        if (SameName(key.Path, fullPath)) return &key;
    return nullptr;
}

// The file is reloaded only when no key is open, so with a key open the answer includes unsaved
// changes. A key also counts as existing when only keys below it are stored.
bool TRegistry::KeyExists(const std::string& key) {
    const std::string full = FullPath(key);
    if (!open_) Load();
    for (const auto& k : keys_)
        if (SameName(k.Path, full) || IsBelow(k.Path, full)) return true;
    return false;
}

bool TRegistry::Open(const std::string& key, bool canCreate, bool readOnly) {
    // The path is resolved before CloseKey clears the open key, so a relative `key` is taken
    // relative to the key open at the call.
    const std::string full = FullPath(key);
    // Pending changes are written before Load rereads the file, so they are not lost.
    CloseKey();
    Load();
    if (!damage_.empty()) {
        // Reading sees every value as unreadable; writing starts the store afresh.
        if (!canCreate) {
            // With a damaged file and no canCreate, the key opens even when absent, so reads fail
            // with the damage reason rather than OpenKey returning false.
            current_ = full;
            open_ = true;
            readOnly_ = readOnly;
            return true;
        }
        keys_.clear();
        damage_.clear();
        // changed_ makes CloseKey write the fresh store over the damaged file.
        changed_ = true;
    }
    bool exists = false;
    for (const auto& k : keys_)
        if (SameName(k.Path, full) || IsBelow(k.Path, full)) exists = true;
    if (!exists) {
        // The folder is made now, so a store that could not be written is reported here as false
        // instead of as an exception at CloseKey.
        if (!canCreate || !MakeFolders(FolderOf(fileName_))) return false;
        // Only the key itself is added; its parents need no entries, since KeyExists and Open find
        // them through IsBelow.
        keys_.push_back({full, {}});
        changed_ = true;
    }
    current_ = full;
    open_ = true;
    readOnly_ = readOnly;
    return true;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) { return Open(key, canCreate, false); }

bool TRegistry::OpenKeyReadOnly(const std::string& key) { return Open(key, false, true); }

void TRegistry::CloseKey() {
    if (!open_) return;
    // A key opened read-only is never written back.
    const bool write = changed_ && !readOnly_;
    // State is cleared before writing, so a failed write still leaves no key open, and its changes
    // are gone.
    open_ = false;
    changed_ = false;
    current_.clear();
    if (!write) return;
    try {
        if (!MakeFolders(FolderOf(fileName_))) ThrowCreateError(fileName_);
        const std::string text = FormatSettingsText(keys_);
        WriteWholeFile(fileName_, text.data(), text.size());
    } catch (const EStreamError& error) {
        // Stream errors are rethrown as ERegistryException, so callers catch the one type the
        // header names.
        throw ERegistryException(error.what());
    }
}

bool TRegistry::ValueExists(const std::string& name) const {
    if (!open_ || !damage_.empty()) return false;
    for (const auto& key : keys_)
        if (SameName(key.Path, current_))
            for (const auto& value : key.Values)
                if (SameName(value.Name, name)) return true;
    return false;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    // Names come in file order; a damaged store gives an empty list because Load left keys_ empty.
    if (!open_) return names;
    for (const auto& key : keys_)
        if (SameName(key.Path, current_))
            for (const auto& value : key.Values) names.push_back(value.Name);
    return names;
}

uint32_t TRegistry::GetDataType(const std::string& name) const {
    // ValueExists is asked first, so a missing value or a damaged store gives REG_NONE instead of
    // Get's exception.
    if (!ValueExists(name)) return REG_NONE;
    return Get(name).Type;
}

// The reference points into keys_ and stays valid until the store next changes; the three failures
// differ only in the reason appended to the message.
const TRegistry::Value& TRegistry::Get(const std::string& name) const {
    if (!open_) GetFailed(name, "no key open");
    if (!damage_.empty()) GetFailed(name, damage_);
    for (const auto& key : keys_)
        if (SameName(key.Path, current_))
            for (const auto& value : key.Values)
                if (SameName(value.Name, name)) return value;
    GetFailed(name);
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    const Value& value = Get(name);
    if (value.Type != REG_DWORD || value.Data.size() != 4) BadType(name);
    // Little-endian: ff ff ff ff reads as -1 after the cast to int32_t.
    const uint32_t v = uint32_t(value.Data[0]) | uint32_t(value.Data[1]) << 8 | uint32_t(value.Data[2]) << 16 |
                       uint32_t(value.Data[3]) << 24;
    return int32_t(v);
}

bool TRegistry::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

std::string TRegistry::ReadString(const std::string& name) const {
    // A missing text reads as empty only in an open, sound key; with no key open or a damaged
    // store, Get raises with its reason.
    if (open_ && damage_.empty() && !ValueExists(name)) return {};
    const Value& value = Get(name);
    if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ) BadType(name);
    return std::string(value.Data.begin(), value.Data.end());
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) const {
    const Value& value = Get(name);
    if (value.Type != REG_BINARY) BadType(name);
    return value.Data;
}

double TRegistry::ReadFloat(const std::string& name) const {
    const Value& value = Get(name);
    if (value.Type != REG_BINARY || value.Data.size() != 8) BadType(name);
    uint64_t bits = 0;
    // Built from Data[7] down, so the last byte is the most significant: 1.0 (bits
    // 0x3ff0000000000000) is stored as 00 00 00 00 00 00 f0 3f.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | value.Data[size_t(i)];
    return std::bit_cast<double>(bits);
}

void TRegistry::Set(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
    if (!open_ || readOnly_) SetFailed(name);
    // The key entry is added here when the open key exists only through keys below it; changed_ is
    // set even when the new data equals the old.
    Key* key = FindKey(current_);
    if (!key) {
        keys_.push_back({current_, {}});
        key = &keys_.back();
    }
    changed_ = true;
    for (auto& value : key->Values)
        if (SameName(value.Name, name)) {
            value.Type = type;
            value.Data = std::move(data);
            return;
        }
    key->Values.push_back({name, type, std::move(data)});
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    // Two's-complement bits: -1 is stored as ff ff ff ff, which ReadInteger turns back into -1.
    const uint32_t v = uint32_t(value);
    Set(name, REG_DWORD, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    // The registry's text ends at its first zero.
    Set(name, REG_SZ, std::vector<uint8_t>(value.begin(), std::find(value.begin(), value.end(), '\0')));
}

void TRegistry::WriteFloat(const std::string& name, double value) {
    // The lowest byte goes first, the order ReadFloat reassembles.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    std::vector<uint8_t> bytes(8);
    for (auto& b : bytes) {
        b = uint8_t(bits);
        bits >>= 8;
    }
    Set(name, REG_BINARY, std::move(bytes));
}

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value) {
    Set(name, REG_BINARY, value);
}

bool TRegistry::DeleteValue(const std::string& name) {
    // False, with nothing marked changed, when no key is open, the key is read-only, or no value
    // has that name.
    if (!open_ || readOnly_) return false;
    Key* key = FindKey(current_);
    if (!key) return false;
    for (auto it = key->Values.begin(); it != key->Values.end(); ++it)
        if (SameName(it->Name, name)) {
            key->Values.erase(it);
            changed_ = true;
            return true;
        }
    return false;
}

} // namespace zapic
