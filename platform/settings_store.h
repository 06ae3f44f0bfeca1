#pragma once
// The settings store: keys of typed values (flag, integer, text, binary), as the registry keeps
// them. Here the store is one REGEDIT4-style text file, by default
// $XDG_CONFIG_HOME/Holmvarde/zapic.reg; it is read when a key is opened and replaced whole, through
// a temporary file, when a key with changes is closed. A damaged file opens like a key whose
// every value is unreadable, and the next write replaces it with a sound one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace zapic {

// A value that is missing, of another type, or damaged; or a store that cannot be written.
class ERegistryException : public Exception { using Exception::Exception; };

enum class THKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG };

// Registry value types by their registry numbers.
enum TRegType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// The store's file: $XDG_CONFIG_HOME/Holmvarde/zapic.reg, or ~/.config/... when XDG_CONFIG_HOME is
// unset or not absolute.
std::string DefaultSettingsFile();

// A damaged store reads as such; larger files are taken as damaged.
inline constexpr size_t kMaxSettingsFileBytes = size_t(4) << 20;

class TRegistry {
public:
    explicit TRegistry(std::string fileName = DefaultSettingsFile());
    // Closes the open key; a failure to write is then dropped (call CloseKey to see it).
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    THKey RootKey = THKey::HKEY_CURRENT_USER;
    const std::string& FileName() const { return fileName_; }

    // Opens `key` ("SOFTWARE\Maker\Program", relative to the root key). With canCreate the key
    // and its missing parents are made; false when it does not exist (and is not made) or when
    // the store's folder cannot be made.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    bool KeyExists(const std::string& key);
    // Writes the store when values changed; raises ERegistryException when it cannot.
    void CloseKey();
    bool HasOpenKey() const { return open_; }

    bool ValueExists(const std::string& name) const;
    std::vector<std::string> GetValueNames() const;
    // The value's type; REG_NONE when it does not exist.
    uint32_t GetDataType(const std::string& name) const;

    // Reads raise ERegistryException "Failed to get data for 'name'" for a missing value (text:
    // a missing value reads as empty) and "Invalid data type for 'name'" for another type.
    bool ReadBool(const std::string& name) const;         // REG_DWORD, anything but 0 is on
    int32_t ReadInteger(const std::string& name) const;   // REG_DWORD
    std::string ReadString(const std::string& name) const; // REG_SZ or REG_EXPAND_SZ
    double ReadFloat(const std::string& name) const;      // REG_BINARY of 8 bytes, little-endian
    std::vector<uint8_t> ReadBinaryData(const std::string& name) const; // REG_BINARY

    // Writes raise ERegistryException "Failed to set data for 'name'" without an open key or on a
    // key opened read-only.
    void WriteBool(const std::string& name, bool value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteString(const std::string& name, const std::string& value);
    void WriteFloat(const std::string& name, double value);
    void WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value);
    bool DeleteValue(const std::string& name);

    struct Value {
        std::string Name;
        uint32_t Type = REG_NONE;
        std::vector<uint8_t> Data; // REG_SZ without its terminating zero
    };
    struct Key {
        std::string Path; // with the root: "HKEY_LOCAL_MACHINE\SOFTWARE\..."
        std::vector<Value> Values;
    };

private:
    bool Open(const std::string& key, bool canCreate, bool readOnly);
    void Load();
    Key* FindKey(const std::string& fullPath);
    const Value& Get(const std::string& name) const;
    void Set(const std::string& name, uint32_t type, std::vector<uint8_t> data);
    std::string FullPath(const std::string& key) const;

    std::string fileName_;
    std::vector<Key> keys_;
    std::string damage_; // why the file could not be read; empty when it was sound
    std::string current_;
    bool open_ = false;
    bool readOnly_ = false;
    bool changed_ = false;
};

// The store's text: parse and write. ParseSettingsText raises ERegistryException naming the line.
std::vector<TRegistry::Key> ParseSettingsText(const uint8_t* data, size_t size);
std::string FormatSettingsText(const std::vector<TRegistry::Key>& keys);

} // namespace zapic
