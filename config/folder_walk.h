#pragma once
// The folder walk behind "Add Directory". Toolkit-free.
#include <string>
#include <vector>

namespace zapic {

// True when the name's extension (any case) is one of the registry's picture extensions.
bool IsPlaylistPicture(const std::string& name);

// The paths of the pictures (by IsPlaylistPicture) in `folder`, in the order the file system
// lists them; with `subfolders`, each real subfolder is walked in its place, at any depth.
// A symbolic link is tested by its name and never entered, and no folder is walked twice,
// so link loops and bind-mount loops end. A folder that cannot be listed adds nothing.
// `visitedFolders` (when given) counts the folders listed.
std::vector<std::string> CollectPlaylistPictures(const std::string& folder, bool subfolders,
                                                 int* visitedFolders = nullptr);

} // namespace zapic
