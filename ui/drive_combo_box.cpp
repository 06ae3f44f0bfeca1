/*
 * Fills the drive box with "/", the home folder and the roots of mounted volumes that pass
 * isRealVolume, each item's data being the root path. Activating an item hands that root to the
 * linked folder tree; if the tree refuses it, the box goes back to the drive that holds the tree's
 * current folder. DriveOf and ShowDriveOf map a path to its item, so the box can follow the tree
 * without reporting a change.
 */
#include "ui/drive_combo_box.h"

#include <QDir>
#include <QStorageInfo>

#include "platform/exceptions.h"
#include "ui/directory_list_box.h"

namespace zapic {

namespace {
// A volume counts only when it is mounted and ready, its file system type is not one of the listed
// pseudo or image types, and its root is outside the system folders tested below.
bool isRealVolume(const QStorageInfo& volume) {
    if (!volume.isValid() || !volume.isReady()) return false;
    const QByteArray type = volume.fileSystemType();
    static const char* const pseudo[] = {"proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup", "cgroup2",
                                         "securityfs", "pstore", "debugfs", "tracefs", "mqueue", "hugetlbfs",
                                         "fusectl", "configfs", "bpf", "autofs", "binfmt_misc", "overlay",
                                         "squashfs", "nsfs", "ramfs", "efivarfs"};
    for (const char* name : pseudo)
        if (type == name) return false;
    const QString root = volume.rootPath();
    return !(root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
             root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run")) ||
             root == QLatin1String("/boot") || root.startsWith(QLatin1String("/boot/")) ||
             root.startsWith(QLatin1String("/snap/")));
}
} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    Refresh();
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!dirList_) return;
        try {
            dirList_->SetDrive(itemData(index).toString());
        } catch (const Exception&) {
            // The tree keeps its previous folder, so the box is set back to show that folder's
            // drive.
            ShowDriveOf(dirList_->Directory());
        }
    });
}

void TDriveComboBox::Refresh() {
    const QString current = Drive();
    // While the items are rebuilt, no index-change signals are sent.
    QSignalBlocker block(this);
    clear();
    addItem(QStringLiteral("/"), QStringLiteral("/"));
    const QString home = QDir::homePath();
    // A home folder equal to "/" would duplicate the first item.
    if (home != QLatin1String("/")) addItem(QDir::toNativeSeparators(home), home);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!isRealVolume(volume)) continue;
        const QString root = volume.rootPath();
        // Skips roots already listed, such as a volume mounted at the home folder.
        if (findData(root) >= 0) continue;
        // A volume named "Data" at "/mnt/data" is shown as "Data (/mnt/data)"; a name equal to its
        // root is shown once.
        QString label = volume.displayName() == root ? root : volume.displayName() + QStringLiteral(" (") + root + QLatin1Char(')');
        addItem(label, root);
    }
    int index = findData(current);
    // Falls back to "/" when the previously chosen drive is no longer mounted.
    setCurrentIndex(index >= 0 ? index : 0);
}

QString TDriveComboBox::Drive() const { return currentData().toString(); }

QString TDriveComboBox::DriveOf(const QString& path) const {
    // "/" holds every absolute path, so it is the answer when no longer root matches.
    QString best = QStringLiteral("/");
    for (int i = 0; i < count(); ++i) {
        QString root = itemData(i).toString();
        QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        // With roots "/", "/home/u" and "/home/u/ext", the path "/home/u/ext/a" gives
        // "/home/u/ext"; the trailing slash keeps "/home/u2" from matching "/home/u".
        if ((path == root || path.startsWith(prefix)) && root.size() > best.size()) best = root;
    }
    return best;
}

void TDriveComboBox::ShowDriveOf(const QString& path) {
    QSignalBlocker block(this);
    int index = findData(DriveOf(path));
    if (index >= 0) setCurrentIndex(index);
}

} // namespace zapic
