#pragma once
// Playlist files: read whole, written whole through a temporary file that replaces the target.
// Entries are paths in the system's 8-bit file-name encoding.
#include <QString>
#include <QStringList>

namespace zapic {

// Larger playlist files are refused rather than read.
inline constexpr int64_t kMaxPlaylistFileBytes = int64_t(64) << 20;

// The user's own default playlist: "$XDG_DATA_HOME/Holmvarde/playlist.zpl", or under
// "~/.local/share" when XDG_DATA_HOME is unset or relative; empty when neither is known.
QString UserPlaylistFile();

// Raises EFOpenError "Cannot open file %s" when the file cannot be read.
QStringList ReadPlaylistFile(const QString& path);
// Raises EFCreateError "Cannot create file %s" when the file cannot be written; the target is
// then left as it was.
void WritePlaylistFile(const QString& path, const QStringList& entries);

} // namespace zapic
