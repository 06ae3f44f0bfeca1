/*
 * These tests check TRegistry, which keeps keys and typed values in a REGEDIT4 text file. Each
 * fixture test gets a fresh temporary folder whose store file sits in a subfolder that does not
 * exist yet, so opening a key for writing must create that subfolder. A test writes through one
 * TRegistry, which reaches the file at CloseKey or when it leaves its scope. It then reads the
 * file as text or through a new TRegistry. Covered cases include every value type and escape, keys
 * and forms written by other tools, damaged or oversized files, and writes that cannot complete.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings_store.h"

namespace zapic {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the real folder name.
        char pattern[] = "/tmp/zapic-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/Holmvarde/zapic.reg";
    }
    // Removes the whole temporary folder, including anything a test wrote into it.
    void TearDown() override { fs::remove_all(dir); }

    // Replaces the store file with text, creating its folder, so a test can start from a file
    // TRegistry did not write.
    void write(const std::string& text) {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Returns the file byte for byte; binary mode keeps line endings exactly as written.
    std::string read() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir, file;
    // Key paths are relative to RootKey. The damaged-file tests open "K" without setting RootKey
    // and find keys written under HKEY_CURRENT_USER, so that must be the default root.
    const std::string key = "SOFTWARE\\Holmvarde\\Zapic";
};

TEST_F(SettingsStoreTest, EveryTypeSurvivesTheFile) {
    {
        // The scope ends this TRegistry before the file is read as text.
        TRegistry reg(file);
        reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
        ASSERT_FALSE(reg.OpenKey(key, false)) << "no key before the first write";
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteFloat("Version", 2.4);
        reg.WriteBool("on", true);
        reg.WriteBool("off", false);
        reg.WriteInteger("negative", -123456);
        // Backslashes, quotes, a newline, a tab and an empty text must all be escaped on writing
        // and read back unchanged.
        reg.WriteString("path", "C:\\a \"quoted\" name\\");
        reg.WriteString("lines", "one\ntwo\ttab");
        reg.WriteString("empty", "");
        reg.WriteBinaryData("bytes", std::vector<uint8_t>(60, 0xAB));
        reg.CloseKey();
    }
    // The file starts with the header, a blank line and the key under its full root name. A float
    // is written as eight hex bytes, and an integer as an eight-digit hex dword, so -123456
    // appears as its 32-bit two's complement fffe1dc0.
    const std::string head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holmvarde\\Zapic]\n";
    EXPECT_EQ(read().substr(0, head.size()), head);
    EXPECT_NE(read().find("\"Version\"=hex:33,33,33,33,33,33,03,40\n"), std::string::npos);
    EXPECT_NE(read().find("\"negative\"=dword:fffe1dc0\n"), std::string::npos);

    TRegistry reg(file);
    reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
    // This opens the key read-only, so the write at the end must raise instead of changing the
    // file.
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("version"), 2.4) << "names compare without regard to case";
    EXPECT_TRUE(reg.ReadBool("on"));
    EXPECT_FALSE(reg.ReadBool("off"));
    EXPECT_EQ(reg.ReadInteger("negative"), -123456);
    EXPECT_EQ(reg.ReadString("path"), "C:\\a \"quoted\" name\\");
    EXPECT_EQ(reg.ReadString("lines"), "one\ntwo\ttab");
    EXPECT_EQ(reg.ReadString("empty"), "");
    EXPECT_EQ(reg.ReadBinaryData("bytes"), std::vector<uint8_t>(60, 0xAB));
    EXPECT_EQ(reg.GetDataType("on"), REG_DWORD);
    EXPECT_THROW(reg.WriteInteger("on", 2), ERegistryException) << "read-only";
}

TEST_F(SettingsStoreTest, MissingAndWronglyTypedValuesRaiseButAMissingTextReadsEmpty) {
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("text", "x");
    reg.WriteInteger("number", 7);
    reg.WriteBinaryData("short", {1, 2, 3});
    // A missing text is the one read that does not raise; it yields an empty string. The other
    // reads raise with the value's name in the message.
    EXPECT_EQ(reg.ReadString("absent"), "");
    try {
        reg.ReadInteger("absent");
        ADD_FAILURE() << "a missing integer must raise";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to get data for 'absent'");
    }
    try {
        reg.ReadBool("text");
        ADD_FAILURE() << "a text read as a flag must raise";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'text'");
    }
    // Reading a value stored as another type raises, including a three-byte binary read as a
    // float.
    EXPECT_THROW(reg.ReadString("number"), ERegistryException);
    EXPECT_THROW(reg.ReadFloat("short"), ERegistryException);
    EXPECT_THROW(reg.ReadBinaryData("number"), ERegistryException);
}

TEST_F(SettingsStoreTest, OtherKeysAndRegeditFormsAreKept) {
    // A file as another tool might write it: a UTF-8 byte order mark, CRLF line ends, a comment,
    // the default value @, a hex value continued over two lines by a trailing backslash, hex(1)
    // and hex(7) values, and a quoted text with a zero byte inside. The length of 15 keeps that
    // zero byte.
    write(std::string("\xEF\xBB\xBFREGEDIT4\r\n\r\n; a comment\r\n[HKEY_CURRENT_USER\\Other]\r\n@=\"default\"\r\n"
          "\"Long\"=hex:01,02,\\\r\n  03,04\r\n\"Sz\"=hex(1):41,42,00\r\n\"Multi\"=hex(7):41,00,00\r\n" +
          std::string("\"Nul\"=\"ab\0cd\"\r\n", 15)));
    {
        TRegistry reg(file);
        ASSERT_TRUE(reg.OpenKey("Other", false));
        // The empty name reads the default value written as @.
        EXPECT_EQ(reg.ReadString(""), "default");
        EXPECT_EQ(reg.ReadBinaryData("Long"), (std::vector<uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(reg.ReadString("Sz"), "AB");
        EXPECT_EQ(reg.ReadString("Nul"), "ab") << "a text ends at its first zero";
        EXPECT_EQ(reg.GetDataType("Multi"), REG_MULTI_SZ);
        // Writing a key under another root makes the store write the file again, and the other
        // key's values and types must survive that rewrite.
        reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(reg.OpenKey("\\" + key, true));
        reg.WriteInteger("n", 1);
        reg.CloseKey();
    }
    TRegistry reg(file);
    // Key names compare without regard to case, just as value names do.
    EXPECT_TRUE(reg.KeyExists("OTHER"));
    ASSERT_TRUE(reg.OpenKey("Other", false));
    EXPECT_EQ(reg.ReadBinaryData("Long"), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(reg.GetDataType("Multi"), REG_MULTI_SZ);
    reg.RootKey = THKey::HKEY_LOCAL_MACHINE;
    // Only the full key was ever written, yet its parent must count as existing.
    EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\Holmvarde", false)) << "a parent of a stored key exists";
}

TEST_F(SettingsStoreTest, ADamagedFileReadsAsUnreadableValuesAndIsReplacedByTheNextWrite) {
    // Each text is damaged in a different way. Whatever the damage, OpenKey must still succeed,
    // both reads must raise, and a later write must replace the file so that the value reads back.
    const char* damaged[] = {
        "",                                                 // no header
        "REGEDIT5\n",                                       // wrong header
        "REGEDIT4\n\"v\"=dword:1\n",                        // value outside a key
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:123456789\n", // too many digits
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=hex:1,,2\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"open\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=hex:01,\\\n",    // continued past the end
        "REGEDIT4\n[HKEY_CURRENT_USER\\K\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\\q\"=dword:1\n",     // unknown escape
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\ngarbage\n",
    };
    for (const char* text : damaged) {
        write(text);
        {
            TRegistry reg(file);
            ASSERT_TRUE(reg.OpenKey("K", false)) << text;
            EXPECT_THROW(reg.ReadInteger("v"), ERegistryException) << text;
            // ReadString raising here, unlike for a missing value, keeps damage apart from
            // absence.
            EXPECT_THROW(reg.ReadString("v"), ERegistryException) << text << ": damage is no missing text";
        }
        {
            // This TRegistry writes the file when it leaves its scope, without a CloseKey call.
            TRegistry reg(file);
            ASSERT_TRUE(reg.OpenKey("K", true));
            reg.WriteInteger("v", 5);
        }
        TRegistry reg(file);
        ASSERT_TRUE(reg.OpenKey("K", false));
        EXPECT_EQ(reg.ReadInteger("v"), 5) << text;
    }
    // The header and key plus kMaxSettingsFileBytes more bytes put the file over the limit. It is
    // refused as a whole, even though every added byte forms a comment.
    std::string huge = "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n";
    huge.append(kMaxSettingsFileBytes, ';');
    write(huge);
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey("K", false));
    EXPECT_THROW(reg.ReadInteger("v"), ERegistryException);
}

TEST_F(SettingsStoreTest, AStoreWhoseFolderCannotBeMadeOpensNothingAndAFailedWriteKeepsTheOldFile) {
    // A plain file sitting where the store's folder belongs makes that folder impossible to
    // create.
    std::ofstream(dir + "/Holmvarde") << "a file, not a folder";
    {
        TRegistry reg(file);
        EXPECT_FALSE(reg.OpenKey(key, true));
        // With no key open, the write raises instead of being dropped.
        EXPECT_THROW(reg.WriteInteger("v", 1), ERegistryException);
    }
    fs::remove(dir + "/Holmvarde");
    write("REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000001\n");
    const std::string before = read();
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey("K", true));
    // The value 2 is only held at this point; CloseKey, below, writes it while the size limit is
    // in force.
    reg.WriteInteger("v", 2);
    // Files may not grow past a few bytes: the new text cannot be written.
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool raised = false;
    try {
        reg.CloseKey();
    } catch (const ERegistryException&) {
        raised = true;
    }
    // The limit and handler are restored before read() and before any check, so nothing after this
    // point runs limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);
    // The failed write must leave the earlier file intact byte for byte, not a truncated one.
    EXPECT_EQ(read(), before);
}

// DefaultSettingsFile puts the store's folder and file under XDG_CONFIG_HOME when that path is
// absolute; a relative value is ignored in favour of .config. The variable is then put back, or
// removed if it was unset, so later tests see their original environment.
TEST(SettingsStoreFile, FollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv need not stay valid after setenv.
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(DefaultSettingsFile(), "/somewhere/config/Holmvarde/zapic.reg");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_NE(DefaultSettingsFile().find("/.config/Holmvarde/zapic.reg"), std::string::npos)
        << "a relative XDG_CONFIG_HOME is ignored";
    if (saved) {
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
} // namespace zapic
