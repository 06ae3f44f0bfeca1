/*
 * Collects picture files from a folder, and optionally from its subfolders, in a depth-first walk
 * that follows the order in which readdir returns the entries. A Walk object holds the options,
 * the results, a count of listed folders and the set of (device, inode) pairs already listed. Its
 * folder method lists one folder, then recurses into each real subfolder. Each path is built by
 * appending a name to a folder path that ends in '/'.
 */
#include "config/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/picture.h"
#include "platform/register_formats.h"

namespace zapic {

namespace {

bool HasExtensionOf(const std::string& name, const std::vector<std::string>& extensions) {
    const std::string ext = ExtractFileExtLower(name);
    // A name without an extension never matches.
    return !ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

struct Walk {
    bool subfolders;
    std::vector<std::string> extensions;
    std::vector<std::string> found;
    std::set<std::pair<dev_t, ino_t>> seen;
    int folders = 0;

    bool isRealFolder(const std::string& path, unsigned char type) const {
        // A link reports DT_LNK, not DT_DIR, so it is treated as a file, and added only when its
        // name has a picture extension. When the file system gives DT_UNKNOWN, lstat decides
        // without following links.
        if (type == DT_DIR) return true;
        if (type != DT_UNKNOWN) return false;
        struct stat st{};
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    void folder(const std::string& path) {
        // Only the top folder may be reached through a link: below it only real folders are.
        struct stat st{};
        // stat follows links, so the top folder may be a link; any folder below it reaches this
        // point only when it is real.
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        // Keying by device and inode lists a folder reached twice, for instance through a bind
        // mount, only once.
        if (!seen.insert({st.st_dev, st.st_ino}).second) return;
        // Read the whole folder first, so that a deep walk holds one open folder at a time.
        std::vector<std::pair<std::string, unsigned char>> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                // Dot-files and dot-folders are hidden ones: neither added nor entered.
                if (name.empty() || name[0] == '.') continue;
                names.emplace_back(std::move(name), entry->d_type);
            }
            closedir(dir);
        } else {
            return;
        }
        // Only folders that could be opened are counted.
        ++folders;
        for (const auto& [name, type] : names) {
            const std::string full = path + name;
            if (isRealFolder(full, type)) {
                // Appending '/' keeps every folder path ending in a slash for the names joined to
                // it.
                if (subfolders) folder(full + '/');
            } else if (HasExtensionOf(name, extensions)) {
                found.push_back(full);
            }
        }
    }
};

} // namespace

bool IsPlaylistPicture(const std::string& name) { return HasExtensionOf(name, PictureExtensions()); }

std::vector<std::string> CollectPlaylistPictures(const std::string& folder, bool subfolders, int* visitedFolders) {
    Walk walk{subfolders, PictureExtensions(), {}, {}, 0};
    std::string top = folder;
    // Adding the slash makes "pics" give paths such as "pics/a.jpg".
    if (top.empty() || top.back() != '/') top += '/';
    walk.folder(top);
    if (visitedFolders) *visitedFolders = walk.folders;
    return std::move(walk.found);
}

} // namespace zapic
