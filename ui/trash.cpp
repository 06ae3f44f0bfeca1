#include "ui/trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zapic {

namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// A folder of the trash, made if missing. On a shared file system another user could have made
// it first: one that is not the user's own (or is a link) is not used, lest they see the files.
bool MakeFolder(const QString& path, bool mustBeMine = false) {
    if (::mkdir(Local(path).constData(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(Local(path).constData(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || (mustBeMine && info.st_uid != ::getuid())) {
        errno = EACCES;
        return false;
    }
    return true;
}

dev_t DeviceOf(const QString& path) {
    struct stat info {};
    return ::lstat(Local(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

// The top of the file system that holds `folder`: the last folder upwards on the same device.
QString TopOf(const QString& folder) {
    const dev_t device = DeviceOf(folder);
    QString top = QDir::cleanPath(folder);
    while (top != QLatin1String("/")) {
        const QString up = QFileInfo(top).path();
        if (DeviceOf(up) != device) break;
        top = up;
    }
    return top;
}

// The trash folder for a file on another file system than the home trash: an administrator's
// shared $top/.Trash (sticky, not a link) with a folder per user, else the user's own.
QString TopTrash(const QString& top) {
    const QString uid = QString::number(::getuid());
    const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
    struct stat info {};
    if (::lstat(Local(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const QString mine = QDir(shared).filePath(uid);
        if (MakeFolder(mine, true)) return mine;
    }
    return QDir(top).filePath(QStringLiteral(".Trash-") + uid);
}

QString HomeTrash() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(data).filePath(QStringLiteral("Trash"));
}

// Reserves a name in the trash by creating its .trashinfo exclusively, so that two programs
// trashing files of the same name at once never take the same one.
TTrashResult Trash(const QString& path, const QString& trash, const QString& recordedPath, bool shared) {
    TTrashResult result;
    const QString files = QDir(trash).filePath(QStringLiteral("files"));
    const QString info = QDir(trash).filePath(QStringLiteral("info"));
    // The folders above the home trash may be missing yet; what fails is told by the trash's own.
    if (!shared) QDir().mkpath(QFileInfo(trash).path());
    if (!MakeFolder(trash, shared) || !MakeFolder(files, shared) || !MakeFolder(info, shared)) {
        result.Reason = SystemReason(errno);
        return result;
    }
    const QFileInfo source(path);
    const QString base = source.completeBaseName(), suffix = source.suffix();
    const QByteArray content = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") +
                               "\nDeletionDate=" +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
                               "\n";
    for (int n = 1; n < 10000; ++n) {
        QString name = n == 1 ? source.fileName() : QStringLiteral("%1.%2").arg(base).arg(n);
        if (n > 1 && !suffix.isEmpty()) name += QLatin1Char('.') + suffix;
        const QString infoPath = QDir(info).filePath(name + QStringLiteral(".trashinfo"));
        const QString target = QDir(files).filePath(name);
        const int fd = ::open(Local(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            result.Reason = SystemReason(errno);
            return result;
        }
        struct stat existing {};
        if (::lstat(Local(target).constData(), &existing) == 0) { // left without its info
            ::close(fd);
            ::unlink(Local(infoPath).constData());
            continue;
        }
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            result.Reason = SystemReason(written ? errno : writeError);
            ::unlink(Local(infoPath).constData());
            return result;
        }
        if (::rename(Local(path).constData(), Local(target).constData()) != 0) {
            result.Reason = SystemReason(errno);
            ::unlink(Local(infoPath).constData());
            return result;
        }
        result.Moved = true;
        result.TrashedAs = target;
        return result;
    }
    result.Reason = SystemReason(EEXIST);
    return result;
}

} // namespace

TTrashResult MoveToTrash(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat info {};
    if (::lstat(Local(absolute).constData(), &info) != 0) return {false, {}, SystemReason(errno)};
    // The folder's real place: through a link it may lie on another file system than its path.
    QString folder = QFileInfo(QFileInfo(absolute).path()).canonicalFilePath();
    if (folder.isEmpty()) folder = QFileInfo(absolute).path();
    const QString home = HomeTrash();
    // The home trash's file system: that of the trash folder, or of the nearest folder above
    // it that exists yet.
    QString homeProbe = home;
    while (DeviceOf(homeProbe) == dev_t(-1) && homeProbe != QLatin1String("/")) homeProbe = QFileInfo(homeProbe).path();
    if (DeviceOf(homeProbe) == info.st_dev) return Trash(absolute, home, absolute, false);
    const QString top = TopOf(folder);
    // Paths in a top-level trash are relative to the top of its file system.
    const QString real = QDir(folder).filePath(QFileInfo(absolute).fileName());
    return Trash(real, TopTrash(top), QDir(top).relativeFilePath(real), true);
}

} // namespace zapic
