/*
 * Makes the program the default opener for picture extensions. On the desktop it writes a desktop
 * entry, document icons and a mimeapps.list default under the XDG folders; on Windows it writes
 * class keys under HKEY_CLASSES_ROOT. Small line-based helpers read and write key-file text, and
 * MergeDefaultApplications edits mimeapps.list as a list of lines so that lines it does not touch
 * come back unchanged. OpenAssociate first checks whether the installed entry already lists all of
 * the extension's types; if it does, only the list is rewritten. Otherwise it writes the icons,
 * then the user's own entry, then the list, and finally refreshes the desktop database. Write and
 * read failures reach the caller as EAssociationError through Fail, naming the path.
 */
#include "config/file_associations.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Passed to posix_spawn so that the child gets this process's environment.
extern char** environ;
#endif

namespace zapic {

namespace fs = std::filesystem;

namespace {

// Carriage returns are stripped too, because lines split on '\n' from a CRLF file keep their '\r'.
std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return std::string(text.substr(begin, end - begin));
}

// A final newline yields no empty last line, so "a\nb\n" gives "a" and "b", while "a\n\nb" keeps
// its empty middle line; empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The loop runs while start <= size so that the text after the last separator is read too. Items
// are trimmed and empty ones dropped: "a; ;b;" gives {"a", "b"}, and empty text gives nothing.
std::vector<std::string> SplitList(std::string_view value, char separator = ';') {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(separator, start);
        if (end == std::string_view::npos) end = value.size();
        std::string item = Trim(value.substr(start, end - start));
        if (!item.empty()) items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

// Every item is followed by ';', the last one included, as desktop lists are written: {"a", "b"}
// gives "a;b;", and no items give "".
std::string JoinList(const std::vector<std::string>& items) {
    std::string value;
    for (const std::string& item : items) value += item + ';';
    return value;
}

// "[Group]" gives "Group"; anything else gives nothing.
bool GroupHeader(std::string_view line, std::string& name) {
    // Only the whole line is trimmed, not the name inside it, so "[ A ]" gives " A ".
    std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
    name = trimmed.substr(1, trimmed.size() - 2);
    return true;
}

// "key=value" of a key file line; comments and blank lines are not entries.
bool KeyValue(std::string_view line, std::string& key, std::string& value) {
    // A line is a comment only when it starts with '#'. The first '=' splits the line, so "a=b=c"
    // gives key "a" and value "b=c"; a line without '=', or with an empty key, is not an entry.
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') return false;
    size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return false;
    key = Trim(std::string_view(trimmed).substr(0, equals));
    value = Trim(std::string_view(trimmed).substr(equals + 1));
    return !key.empty();
}

// Fail("write", "/x/y", "Permission denied") throws "Cannot write /x/y (Permission denied)"; with
// an empty reason the parenthesis is left off.
[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::string& reason) {
    std::string message = "Cannot " + what + " " + path.string();
    if (!reason.empty()) message += " (" + reason + ")";
    throw EAssociationError(message);
}

// The file's text, or empty when there is none. A file that exists but cannot be read stops
// the whole request: rewriting it would lose what it holds.
std::string ReadIfPresent(const fs::path& path) {
    std::error_code error;
    // An error here means it could not be told whether the file exists, for instance under a
    // folder that cannot be searched. That case is reported rather than taken as an absent file.
    if (!fs::exists(path, error)) {
        if (error) Fail("read", path, error.message());
        return {};
    }
    try {
        std::vector<uint8_t> bytes = ReadWholeFile(path.string());
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        // Any read failure becomes a "Cannot read" error that gives no reason.
        Fail("read", path, {});
    }
}

void MakeFolder(const fs::path& folder) {
    std::error_code error;
    // Creates every missing parent, and does not fail when the folder already exists.
    fs::create_directories(folder, error);
    if (error) Fail("create folder", folder, error.message());
}

void WriteFile(const fs::path& path, std::string_view text) {
    // The parent is made first, so writing into a fresh XDG tree also creates folders such as
    // icons/hicolor/48x48/apps.
    MakeFolder(path.parent_path());
    try {
        WriteWholeFile(path.string(), text.data(), text.size());
    } catch (const std::exception&) {
        // The stream says only that it could not create the file; the folder's rights are
        // the usual reason.
        std::string reason;
#ifndef _WIN32
        // The errno left by access gives the reason text, such as the folder's missing write
        // permission.
        if (::access(path.parent_path().c_str(), W_OK) != 0) reason = std::strerror(errno);
#endif
        Fail("write", path, reason);
    }
}

fs::path EnvironmentFolder(const char* name, const char* fallbackBelowHome) {
    const char* value = std::getenv(name);
    // An empty or relative value is ignored. With XDG_DATA_HOME unset and HOME=/home/u, the result
    // is /home/u/.local/share; without HOME, the fallback goes under "/".
    if (value && *value && fs::path(value).is_absolute()) return fs::path(value);
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / fallbackBelowHome;
}

// Finds a program on PATH as the shell would, without a shell.
fs::path FindExecutable(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    while (true) {
        size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) {
            fs::path candidate = fs::path(std::string(folder)) / name;
#ifndef _WIN32
            if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
#endif
        }
        if (colon == std::string_view::npos) break;
        // A trailing ':' leaves an empty last folder, which the empty check above skips.
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// The desktop database is a cache of the entries' MIME types: it speeds up look-ups but the
// defaults hold without it, so a failure to refresh it is not reported.
void RefreshDesktopDatabase(const fs::path& applications) {
#ifndef _WIN32
    // The tool runs with the applications folder as its only argument. It is polled every 20 ms;
    // after 10 s it is killed and then waited for, so that no zombie is left.
    fs::path tool = FindExecutable("update-desktop-database");
    if (tool.empty()) return;
    std::string program = tool.string(), folder = applications.string();
    // posix_spawn takes non-const char* arguments, so it is given the buffers of the two strings,
    // which stay alive until it returns.
    char* argv[] = {program.data(), folder.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    using namespace std::chrono;
    auto deadline = steady_clock::now() + seconds(10);
    while (true) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        // Waiting ends once the child has been reaped, or on any waitpid error except an
        // interrupted call.
        if (done == child || (done < 0 && errno != EINTR)) return;
        if (steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // This blocking wait reaps the killed child.
            waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
#else
    (void)applications;
#endif
}

// Key file strings escape the backslash and the control characters.
std::string KeyFileEscape(std::string_view text) {
    // Used on the whole quoted Exec value, so a backslash added by the quoting rules is doubled
    // once more here.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

#ifdef _WIN32
void SetDefaultValue(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    // The key is created when it is missing. The unnamed (default) value is written as REG_SZ, and
    // its byte size includes the terminating null wide character.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        throw EAssociationError("Cannot create key HKEY_CLASSES_ROOT\\" + fs::path(key).string());
    LSTATUS status = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    DWORD((value.size() + 1) * sizeof(wchar_t)));
    // The handle is closed before the status check, so it is also released when the function
    // throws.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        throw EAssociationError("Cannot set the value of HKEY_CLASSES_ROOT\\" + fs::path(key).string());
}
#endif

} // namespace

TXdgPaths TXdgPaths::FromEnvironment() {
    TXdgPaths paths{EnvironmentFolder("XDG_DATA_HOME", ".local/share"), EnvironmentFolder("XDG_CONFIG_HOME", ".config"),
                    {}};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // XDG_DATA_DIRS is split on ':', and relative entries are dropped; when it is unset or empty
    // the two standard folders are used, with their trailing slashes kept.
    for (const std::string& dir : SplitList(dirs && *dirs ? std::string_view(dirs) : "/usr/local/share/:/usr/share/", ':'))
        if (fs::path(dir).is_absolute()) paths.DataDirs.emplace_back(dir);
    return paths;
}

fs::path InstalledDesktopEntry(const fs::path& programFolder, const std::vector<fs::path>& dataDirs) {
    std::error_code error;
    // weakly_canonical resolves links and "..", so a program folder reached through a link still
    // yields its real prefix. For example, /opt/x/lib/zapic gives the share folder /opt/x/share.
    const fs::path folder = fs::weakly_canonical(programFolder, error);
    if (error || folder.filename() != "zapic" || folder.parent_path().filename() != "lib") return {};
    const fs::path share = folder.parent_path().parent_path() / "share";
    const bool looked = std::any_of(dataDirs.begin(), dataDirs.end(), [&](const fs::path& dir) {
        std::error_code e1, e2;
        // When the share folder does not exist, equivalent reports an error and the data folder
        // does not count as a match.
        return fs::equivalent(fs::weakly_canonical(dir, e1), share, e2) && !e1 && !e2;
    });
    const fs::path entry = share / "applications" / (std::string(ZAPIC_APP_ID) + ".desktop");
    // The entry is used only when the desktop searches that share folder and the entry is a
    // regular file; otherwise the result is an empty path.
    return looked && fs::is_regular_file(entry, error) ? entry : fs::path();
}

std::vector<std::string> MimeTypesForExtension(std::string_view extension) {
    std::string lower(extension);
    // Extensions are compared in lower case, so "JPG" and "Jpeg" match. Any other extension gives
    // no types, which OpenAssociate reports as an error on the desktop.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "bmp") return {"image/bmp", "image/x-bmp"};
    if (lower == "jpg" || lower == "jpeg") return {"image/jpeg"};
    return {};
}

std::string DesktopExecValue(const fs::path& executable) {
    // Quoted always, so that every reserved character is safe; inside the quotes ", `, $ and
    // \ take a backslash, and a literal % is doubled as field codes require.
    std::string quoted = "\"";
    // For example, /opt/a$b becomes "/opt/a\$b" %f, and after KeyFileEscape the value is
    // "/opt/a\\$b" %f. /x%y becomes "/x%%y" %f.
    for (char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    // The %f field code makes the desktop pass one local file path.
    quoted += "\" %f";
    return KeyFileEscape(quoted);
}

std::string DesktopEntryText(const fs::path& executable, const std::vector<std::string>& mimeTypes) {
    // The entry is produced anew each time; the caller carries over only its MimeType list. Its
    // Icon names the theme icon that OpenAssociate writes under hicolor.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zapic\n"
           "GenericName=Image Viewer\n"
           "Comment=View bitmaps, JPEG and GIF pictures\n"
           "Exec=" + DesktopExecValue(executable) + "\n"
           "Icon=" + kDocumentIconName + "\n"
           "Terminal=false\n"
           "NoDisplay=false\n"
           "Categories=Graphics;Viewer;\n"
           "MimeType=" + JoinList(mimeTypes) + "\n";
}

std::vector<std::string> DesktopEntryMimeTypes(std::string_view entryText) {
    std::string group, key, value;
    for (std::string_view line : SplitLines(entryText)) {
        std::string name;
        if (GroupHeader(line, name)) {
            group = name;
            continue;
        }
        // Only MimeType in the [Desktop Entry] group counts, and the first such key wins; a
        // MimeType in any other group is ignored. Empty text gives no types.
        if (group == "Desktop Entry" && KeyValue(line, key, value) && key == "MimeType") return SplitList(value);
    }
    return {};
}

std::string MergeDefaultApplications(std::string_view listText, const std::vector<std::string>& mimeTypes,
                                     std::string_view desktopId) {
    const std::string kGroup = "Default Applications";
    std::vector<std::string> lines;
    for (std::string_view line : SplitLines(listText)) lines.emplace_back(line);

    // Removes every occurrence of desktopId and puts one copy first; the other applications keep
    // their order as fall-backs. For example, "other.desktop;zapic.desktop;" becomes
    // "zapic.desktop;other.desktop;", and an empty value gives "zapic.desktop;".
    auto ourValue = [&](const std::string& existing) {
        std::vector<std::string> items = SplitList(existing);
        items.erase(std::remove(items.begin(), items.end(), std::string(desktopId)), items.end());
        items.insert(items.begin(), std::string(desktopId));
        return JoinList(items);
    };

    // Marks which of the wanted types already had a line, so that only the rest are added.
    std::vector<bool> done(mimeTypes.size(), false);
    std::string group;
    size_t groupEnd = std::string::npos; // index after the group's last entry
    bool haveGroup = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name, key, value;
        if (GroupHeader(lines[i], name)) {
            group = name;
            if (group == kGroup && !haveGroup) {
                haveGroup = true;
                // groupEnd starts just after the header. It then moves past each non-blank line of
                // any group with this name, so added entries follow the last entry and not the
                // blank lines that come before the next group.
                groupEnd = i + 1;
            }
            continue;
        }
        if (group != kGroup || !haveGroup) continue;
        if (!Trim(lines[i]).empty()) groupEnd = i + 1;
        if (!KeyValue(lines[i], key, value)) continue;
        auto it = std::find(mimeTypes.begin(), mimeTypes.end(), key);
        if (it == mimeTypes.end()) continue;
        lines[i] = key + "=" + ourValue(value);
        done[size_t(it - mimeTypes.begin())] = true;
    }

    std::vector<std::string> added;
    // Duplicate types in mimeTypes give just one added line.
    for (size_t k = 0; k < mimeTypes.size(); ++k)
        if (!done[k] && std::find(added.begin(), added.end(), mimeTypes[k] + "=" + ourValue("")) == added.end())
            added.push_back(mimeTypes[k] + "=" + ourValue(""));
    if (!haveGroup) {
        // A blank separator line goes before the new header only when the text does not already
        // end with a blank line; empty text starts directly with the header.
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + kGroup + "]");
        groupEnd = lines.size();
    }
    lines.insert(lines.begin() + std::ptrdiff_t(groupEnd), added.begin(), added.end());

    std::string text;
    // Every line ends with '\n', so a list that had no final newline gains one, while "a\n" comes
    // back as "a\n".
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

void OpenAssociate(const TAssociationRequest& request, std::string_view extension, std::string_view typeName) {
#ifdef _WIN32
    // The class key, its type name, the document icon (the executable's icon 1) and the open
    // command with both the program and the file in quotes.
    std::wstring ext = fs::path(std::string(extension)).wstring();
    // For the extension "bmp", ".bmp" gets the value "bmpfile", and that class key holds the type
    // name, the icon and the open command.
    std::wstring classKey = ext + L"file";
    std::wstring exe = request.Executable.wstring();
    SetDefaultValue(L"." + ext, classKey);
    SetDefaultValue(classKey, fs::path(std::string(typeName)).wstring());
    SetDefaultValue(classKey + L"\\DefaultIcon", exe + L",1");
    SetDefaultValue(classKey + L"\\shell\\open\\command", L"\"" + exe + L"\" \"%1\"");
#else
    (void)typeName;
    std::vector<std::string> mimeTypes = MimeTypesForExtension(extension);
    if (mimeTypes.empty()) throw EAssociationError("No file type is known for ." + std::string(extension));

    const fs::path list = request.Paths.ConfigHome / "mimeapps.list";
    if (!request.InstalledEntry.empty()) {
        std::string installedText;
        try {
            // An entry that cannot be read is treated as one listing no types, so the program's
            // own entry is written instead.
            installedText = ReadIfPresent(request.InstalledEntry);
        } catch (const EAssociationError&) {
        }
        const std::vector<std::string> installedTypes = DesktopEntryMimeTypes(installedText);
        const bool listsAll = std::all_of(mimeTypes.begin(), mimeTypes.end(), [&](const std::string& type) {
            return std::find(installedTypes.begin(), installedTypes.end(), type) != installedTypes.end();
        });
        if (listsAll) {
            // The installed entry's file name is its desktop file id.
            const std::string id = request.InstalledEntry.filename().string();
            WriteFile(list, MergeDefaultApplications(ReadIfPresent(list), mimeTypes, id));
            return;
        }
    }

    const fs::path icons = request.Paths.DataHome / "icons" / "hicolor";
    for (const TIconImage& icon : request.Icons) {
        std::string size = std::to_string(icon.Size);
        // An icon of Size 48 goes to icons/hicolor/48x48/apps/zapic-document.png.
        fs::path file = icons / (size + "x" + size) / "apps" / (std::string(kDocumentIconName) + ".png");
        WriteFile(file, std::string_view(reinterpret_cast<const char*>(icon.Png.data()), icon.Png.size()));
    }

    // The entry keeps the types associated before, so one kind does not undo another.
    const fs::path applications = request.Paths.DataHome / "applications";
    const fs::path entry = applications / kDesktopFileId;
    std::vector<std::string> entryTypes = DesktopEntryMimeTypes(ReadIfPresent(entry));
    for (const std::string& type : mimeTypes)
        if (std::find(entryTypes.begin(), entryTypes.end(), type) == entryTypes.end()) entryTypes.push_back(type);
    WriteFile(entry, DesktopEntryText(request.Executable, entryTypes));

    WriteFile(list, MergeDefaultApplications(ReadIfPresent(list), mimeTypes, kDesktopFileId));

    // The refresh runs last, so the database sees the entry that was just written.
    if (request.RefreshDatabase) RefreshDesktopDatabase(applications);
#endif
}

} // namespace zapic
