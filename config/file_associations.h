#pragma once
// Registering the program as the one that opens bitmaps or JPEG files, the freedesktop way: a
// desktop entry in $XDG_DATA_HOME/applications, the document icon in the user's icon theme
// folder, and the default application in $XDG_CONFIG_HOME/mimeapps.list. On Windows the same
// request writes the class keys under HKEY_CLASSES_ROOT.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

namespace zapic {

// Something could not be written; the message names the path and the reason.
class EAssociationError : public Exception { using Exception::Exception; };

// The user's data and configuration folders from XDG_DATA_HOME and XDG_CONFIG_HOME, each
// falling back to its default under HOME when unset, empty or not absolute; and the system's
// data folders from XDG_DATA_DIRS (/usr/local/share and /usr/share when unset).
struct TXdgPaths {
    std::filesystem::path DataHome;
    std::filesystem::path ConfigHome;
    std::vector<std::filesystem::path> DataDirs;
    static TXdgPaths FromEnvironment();
};

// The document icon at one size, PNG-encoded.
struct TIconImage {
    int Size = 0;
    std::vector<uint8_t> Png;
};

struct TAssociationRequest {
    std::filesystem::path Executable; // full path of the running program
    std::vector<TIconImage> Icons;
    TXdgPaths Paths;
    // Runs update-desktop-database over the applications folder when it is installed.
    bool RefreshDatabase = true;
    // The desktop entry of the installed copy that runs (see InstalledDesktopEntry); empty for
    // a copy run from elsewhere.
    std::filesystem::path InstalledEntry;
};

// Desktop file id of the entry written for a copy run from elsewhere, and the icon name it
// shows. It differs from the installed entry's id so that it never hides that entry.
inline constexpr const char* kDesktopFileId = "zapic.desktop";
inline constexpr const char* kDocumentIconName = "zapic-document";

// The installed copy's desktop entry: a program folder <prefix>/lib/zapic finds it as
// <prefix>/share/applications/<application id>.desktop, provided the desktop looks there (the
// share folder is one of `dataDirs`). Empty when there is no such entry.
std::filesystem::path InstalledDesktopEntry(const std::filesystem::path& programFolder,
                                            const std::vector<std::filesystem::path>& dataDirs);

// The MIME types of a file extension given without its dot ("bmp", "jpg", "jpeg"); empty for
// one the program does not associate.
std::vector<std::string> MimeTypesForExtension(std::string_view extension);

// Makes the program the default for the extension's files. An installed entry that lists the
// extension's types is named as the default and nothing else is written; otherwise the program
// gets an entry and document icons of its own in the user's data folder. `typeName` names the kind on
// Windows (the class key's value); the desktop takes its kind names from the MIME database.
// Raises EAssociationError when a file or folder could not be written.
void OpenAssociate(const TAssociationRequest& request, std::string_view extension, std::string_view typeName);

// --- the pieces, exposed for their tests

// The Exec value for the program: its path quoted by the Desktop Entry rules, then " %f".
std::string DesktopExecValue(const std::filesystem::path& executable);

// The program's desktop entry; `mimeTypes` go into MimeType in the order given.
std::string DesktopEntryText(const std::filesystem::path& executable, const std::vector<std::string>& mimeTypes);

// The MIME types listed by an existing desktop entry's MimeType key.
std::vector<std::string> DesktopEntryMimeTypes(std::string_view entryText);

// mimeapps.list text with `desktopId` first in [Default Applications] for each MIME type; every
// other line is kept as it was, and applications named after it stay as fall-backs.
std::string MergeDefaultApplications(std::string_view listText, const std::vector<std::string>& mimeTypes,
                                     std::string_view desktopId);

} // namespace zapic
