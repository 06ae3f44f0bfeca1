#pragma once
// Moving a file to the desktop's trash as file managers do, so that they can put it back: the
// file goes to files/ of a trash folder and a .trashinfo beside it in info/ says where it was
// and when it left. A file on the home folder's file system goes to $XDG_DATA_HOME/Trash
// (~/.local/share/Trash); one on another file system goes to the trash folder at the top of
// that file system ($top/.Trash/$uid when the administrator made one, else $top/.Trash-$uid),
// because moving it home would mean copying the whole file.
#include <QString>

namespace zapic {

struct TTrashResult {
    bool Moved = false;
    QString TrashedAs; // the file's new path in the trash
    QString Reason;    // why it failed, from the system
};

TTrashResult MoveToTrash(const QString& path);

} // namespace zapic
