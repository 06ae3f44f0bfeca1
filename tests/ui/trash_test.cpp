/*
 * Tests MoveToTrash for files that lie on another file system than the home trash. The test points
 * the home trash into a temporary folder through XDG_DATA_HOME. Each case mounts a small tmpfs
 * under the temporary root, which needs root, and skips otherwise. The cases expect a shared
 * .Trash with the sticky bit to receive a folder per user. A shared .Trash that is missing, lacks
 * the sticky bit or is a link leads to .Trash-uid instead. A .Trash-uid owned by another user
 * makes the move fail.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/trash.h"

namespace zapic {
namespace {

// Converts a path to the file system's encoding for the raw system calls below.
QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// A small tmpfs of its own, so that a file lies on another file system than the home trash;
// unmounted however the test ends.
class TmpfsMount {
public:
    explicit TmpfsMount(const QString& at) : at_(at) {
        // The tmpfs is limited to one megabyte with mode 0755.
        mounted_ = ::mount("tmpfs", Local(at).constData(), "tmpfs", 0, "size=1m,mode=0755") == 0;
        // Kept so that the skip message can say why mounting failed.
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~TmpfsMount() {
        // MNT_DETACH unmounts even while files on it are still open, so a failed assertion cannot
        // leave the mount behind.
        if (mounted_) ::umount2(Local(at_).constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    QString at_;
    bool mounted_ = false;
    std::string error_;
};

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class TrashOnAnotherFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Kept as it was, so TearDown can tell an unset variable (null) from an empty one.
        previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", Local(root.filePath("data")));
        ASSERT_TRUE(QDir(root.path()).mkdir("mnt"));
    }
    void TearDown() override {
        if (previous.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previous);
    }
    QString mnt() const { return root.filePath("mnt"); }
    QTemporaryDir root;
    QByteArray previous;
};

TEST_F(TrashOnAnotherFileSystemTest, GoesToTheTrashAtTheTopOfThatFileSystem) {
    const QString uid = QString::number(::getuid());
    struct Case {
        const char* what;
        std::function<void(const QString& top)> prepare;
        QString trash; // relative to the top; empty: the file must stay where it is
    } cases[] = {
        {"no shared trash", [](const QString&) {}, ".Trash-" + uid},
        {"the administrator's shared trash",
         [](const QString& top) {
             ASSERT_EQ(::mkdir(Local(top + "/.Trash").constData(), 0777), 0);
             // The mode is set again after mkdir because the umask can clear bits given to mkdir,
             // and 01777 adds the sticky bit.
             ASSERT_EQ(::chmod(Local(top + "/.Trash").constData(), 01777), 0);
         },
         ".Trash/" + uid},
        {"a shared trash without the sticky bit is not safe",
         [](const QString& top) { ASSERT_EQ(::mkdir(Local(top + "/.Trash").constData(), 0777), 0); },
         ".Trash-" + uid},
        {"a shared trash that is a link is not safe",
         [](const QString& top) {
             ASSERT_EQ(::mkdir(Local(top + "/elsewhere").constData(), 0777), 0);
             ASSERT_EQ(::chmod(Local(top + "/elsewhere").constData(), 01777), 0);
             // The link is relative, so .Trash resolves to a real, sticky folder that is still not
             // safe to use.
             ASSERT_EQ(::symlink("elsewhere", Local(top + "/.Trash").constData()), 0);
         },
         ".Trash-" + uid},
        {"a user's trash made by another user",
         [uid](const QString& top) {
             const QByteArray theirs = Local(top + "/.Trash-" + uid);
             ASSERT_EQ(::mkdir(theirs.constData(), 0777), 0);
             // The folder is given a uid other than ours. Changing the owner to another user works
             // only as root, which the mount already needs.
             ASSERT_EQ(::chown(theirs.constData(), ::getuid() + 1000, ::getgid()), 0);
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tmpfs for each case, unmounted at the end of the iteration, so no case sees
        // another case's trash folders.
        TmpfsMount mount(mnt());
        if (!mount.Mounted())
            GTEST_SKIP() << "a file system of the test's own cannot be mounted here (" << mount.Error()
                         << "; mounting needs root)";
        c.prepare(mnt());
        ASSERT_TRUE(QDir(mnt()).mkpath("photos/2024"));
        const QString file = mnt() + "/photos/2024/a b.jpg";
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("picture");
        made.close();

        const TTrashResult result = MoveToTrash(file);
        if (c.trash.isEmpty()) {
            EXPECT_FALSE(result.Moved);
            EXPECT_FALSE(result.Reason.isEmpty());
            EXPECT_TRUE(QFile::exists(file));
            continue;
        }
        ASSERT_TRUE(result.Moved) << result.Reason.toStdString();
        const QString trash = mnt() + "/" + c.trash;
        // The space in the name is kept under files, while the info entry below percent-encodes
        // it.
        EXPECT_EQ(result.TrashedAs, trash + "/files/a b.jpg");
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(ReadAll(trash + "/files/a b.jpg"), "picture");
        // Paths in a trash at the top of a file system are relative to that top.
        EXPECT_TRUE(ReadAll(trash + "/info/a b.jpg.trashinfo")
                        .startsWith("[Trash Info]\nPath=photos/2024/a%20b.jpg\nDeletionDate="));
        struct stat info {};
        ASSERT_EQ(::lstat(Local(trash).constData(), &info), 0);
        // lstat checks the trash folder itself, not a link target, and expects it private to the
        // user in every case that moves the file.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_FALSE(QDir(root.filePath("data/Trash/files")).exists()); // nothing went home
    }
}

TEST_F(TrashOnAnotherFileSystemTest, AFileReachedThroughALinkGoesToTheTrashOfTheFileSystemItIsOn) {
    TmpfsMount mount(mnt());
    if (!mount.Mounted())
        GTEST_SKIP() << "a file system of the test's own cannot be mounted here (" << mount.Error()
                     << "; mounting needs root)";
    ASSERT_TRUE(QDir(mnt()).mkpath("card/DCIM"));
    QFile made(mnt() + "/card/DCIM/shot.jpg");
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    // The folder's path lies on the home file system; the folder itself on the tmpfs.
    ASSERT_EQ(::symlink(Local(mnt() + "/card").constData(), Local(root.filePath("camera")).constData()), 0);

    // The path goes through the link, so MoveToTrash must resolve it to find that the file sits on
    // the tmpfs.
    const TTrashResult result = MoveToTrash(root.filePath("camera/DCIM/shot.jpg"));
    ASSERT_TRUE(result.Moved) << result.Reason.toStdString();
    const QString trash = mnt() + "/.Trash-" + QString::number(::getuid());
    EXPECT_TRUE(QFile::exists(trash + "/files/shot.jpg"));
    // The recorded path is relative to the tmpfs top, card/DCIM, not the linked camera path.
    EXPECT_TRUE(ReadAll(trash + "/info/shot.jpg.trashinfo").contains("\nPath=card/DCIM/shot.jpg\n"));
}

} // namespace
} // namespace zapic
