/*
 * Reads and writes playlist files by converting between QString entries and 8-bit lines through
 * QFile's file-name encoding. The line format itself comes from ParsePlaylistText and
 * FormatPlaylistText. Stream failures become open or create errors that name the path.
 */
#include "config/playlist_file.h"

#include <QDir>
#include <QFile>

#include "config/playlist_text.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

QString UserPlaylistFile() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A value that does not start with '/' (unset, empty or relative) is replaced by the default
    // under HOME.
    if (!base.startsWith(QLatin1Char('/'))) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(QLatin1Char('/'))) return {};
        base = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(base + QStringLiteral("/Holmvarde/playlist.zpl"));
}

QStringList ReadPlaylistFile(const QString& path) {
    const std::string name = QFile::encodeName(path).toStdString();
    std::vector<uint8_t> bytes;
    {
        TFileStream in(name, fmOpenRead | fmShareDenyWrite);
        const int64_t size = in.Size();
        // The size is checked before allocating, so an oversized file fails without reading
        // anything.
        if (size < 0 || size > kMaxPlaylistFileBytes) ThrowOpenError(path.toStdString());
        bytes.resize(size_t(size));
        try {
            in.ReadBuffer(bytes.data(), size);
        } catch (const EStreamError&) {
            ThrowOpenError(path.toStdString());
        }
    }
    // The stream's scope has ended here, so the file is closed before its text is parsed.
    QStringList entries;
    for (const std::string& line : ParsePlaylistText(bytes.data(), bytes.size()))
        entries << QFile::decodeName(QByteArray::fromStdString(line));
    return entries;
}

void WritePlaylistFile(const QString& path, const QStringList& entries) {
    std::vector<std::string> lines;
    lines.reserve(size_t(entries.size()));
    for (const QString& entry : entries) lines.push_back(QFile::encodeName(entry).toStdString());
    const std::string text = FormatPlaylistText(lines);
    const std::string name = QFile::encodeName(path).toStdString();
    TFileStream out(name, fmCreate);
    try {
        out.WriteBuffer(text.data(), int64_t(text.size()));
    } catch (const EStreamError&) {
        // The stream is abandoned on a failed write and committed only after the whole text is
        // written.
        out.Abandon();
        ThrowCreateError(path.toStdString());
    }
    out.Commit();
}

} // namespace zapic
