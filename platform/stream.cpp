/*
 * Byte streams behind a common TStream interface: the base class builds Size, all-or-nothing
 * ReadBuffer and WriteBuffer, and CopyFrom on each stream's virtual Read, Write and Seek.
 * TMemoryStream keeps its bytes in a growing vector, and TByteViewStream reads bytes it does not
 * own. TFileStream reads existing files in place, but writes a new file into a temporary file
 * beside the target, which Commit renames over it. ReadWholeFile, ReadFileBlock and WriteWholeFile
 * wrap a TFileStream for whole-file use.
 */
#include "platform/stream.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exceptions.h"

namespace zapic {

// Seeks to the end to learn the size, then back, leaving the position as it was.
int64_t TStream::Size() {
    int64_t here = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream cannot change its size"); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 copies the whole source from its start, rewinding it first.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // At most 1 MiB is buffered: 3 MiB goes in three chunks, and 100 bytes in one buffer of 100.
    std::vector<uint8_t> chunk(size_t(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, int64_t(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // The position may lie past the end after a Seek; reading there gives 0 bytes.
    if (count <= 0 || position_ >= int64_t(data_.size())) return 0;
    int64_t n = std::min<int64_t>(count, int64_t(data_.size()) - position_);
    std::memcpy(buffer, data_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    int64_t end = position_ + count;
    // Writing past the end grows the buffer and zero-fills any gap. With 4 bytes held, a Seek to
    // 10 and a 2-byte write leave 12 bytes, with bytes 4 to 9 zero.
    if (end > int64_t(data_.size())) data_.resize(size_t(end));
    std::memcpy(data_.data() + position_, buffer, size_t(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? position_
                                                      : int64_t(data_.size());
    int64_t target = base + offset;
    // Seeking past the end is allowed; only a negative position fails.
    if (target < 0) throw EStreamError("Stream seek error");
    position_ = target;
    return position_;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EStreamError("Stream seek error");
    data_.resize(size_t(size));
    // The position is pulled back to the new end when the buffer shrinks below it.
    if (position_ > size) position_ = size;
}

std::vector<uint8_t> TMemoryStream::TakeBytes() {
    position_ = 0;
    // The buffer is handed over, leaving the stream empty at position 0.
    return std::exchange(data_, {});
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    int64_t size = source.Size();
    data_.resize(size_t(size));
    source.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    data_ = ReadWholeFile(fileName);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) { target.WriteBuffer(data_.data(), int64_t(data_.size())); }

void TMemoryStream::SaveToFile(const std::string& fileName) {
    WriteWholeFile(fileName, data_.data(), data_.size());
}

// ---- TByteViewStream

int64_t TByteViewStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ >= size_) return 0;
    const int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, data_ + position_, size_t(n));
    position_ += n;
    return n;
}

// A view is read-only: every write raises.
int64_t TByteViewStream::Write(const void*, int64_t) { throw EWriteError("Stream write error"); }

int64_t TByteViewStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size_;
    const int64_t target = base + offset;
    if (target < 0) throw EStreamError("Stream seek error");
    position_ = target;
    return position_;
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& fileName, uint32_t mode)
    : fileName_(fileName), uncaughtAtOpen_(std::uncaught_exceptions()) {
    // All bits of fmCreate must be set. mkstemp replaces the Xs to make a temporary file in the
    // target's folder, so the later rename stays within one file system and the target is never
    // seen half-written.
    if ((mode & fmCreate) == fmCreate) {
        tempName_ = fileName + ".zapic-XXXXXX";
        int fd = mkstemp(tempName_.data());
        if (fd < 0) ThrowCreateError(fileName);
        // Keep the target's permissions when it exists; otherwise the usual 0666 & ~umask.
        struct stat st{};
        if (stat(fileName.c_str(), &st) == 0) {
            fchmod(fd, st.st_mode & 07777);
        } else {
            // umask can only be read by setting it, so it is set to 0 and restored at once.
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
        file_ = fdopen(fd, "w+b");
        if (!file_) {
            close(fd);
            unlink(tempName_.c_str());
            ThrowCreateError(fileName);
        }
        return;
    }
    // Any other access mode opens read-write; neither form creates the file.
    const char* how = (mode & 3) == fmOpenRead ? "rb" : "r+b";
    file_ = fopen(fileName.c_str(), how);
    if (!file_) ThrowOpenError(fileName);
    struct stat st{};
    // Directories are refused here, since fopen can open one for reading.
    if (fstat(fileno(file_), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(file_);
        file_ = nullptr;
        ThrowOpenError(fileName);
    }
    // Share-deny-write: an advisory lock that cooperating writers respect.
    if (mode & fmShareDenyWrite) flock(fileno(file_), LOCK_SH | LOCK_NB);
}

TFileStream::~TFileStream() {
    if (!tempName_.empty() && file_) {
        // The new file replaces the target only when every write succeeded and no exception began
        // after construction. uncaughtAtOpen_ allows for a stream made during another exception's
        // unwinding.
        if (std::uncaught_exceptions() > uncaughtAtOpen_ || writeFailed_) {
            Abandon();
        } else {
            try {
                Commit();
            } catch (...) {
                // A destructor cannot report; Commit() already removed the temporary file.
            }
        }
    }
    if (file_) fclose(file_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    return int64_t(fread(buffer, 1, size_t(count), file_));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    size_t n = fwrite(buffer, 1, size_t(count), file_);
    // A short write marks the stream, so neither Commit nor the destructor replaces the target.
    if (int64_t(n) != count) writeFailed_ = true;
    return int64_t(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    if (fseeko(file_, offset, whence) != 0) throw EStreamError("Stream seek error");
    return ftello(file_);
}

void TFileStream::SetSize(int64_t size) {
    // Buffered data is flushed first, so it cannot land beyond the new size later.
    fflush(file_);
    if (ftruncate(fileno(file_), size) != 0) throw EStreamError("Stream cannot change its size");
}

void TFileStream::Commit() {
    if (tempName_.empty() || !file_) return;
    // fsync makes the data durable before the rename exposes it; the file is closed even when an
    // earlier step failed.
    bool ok = !writeFailed_ && fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    ok = (fclose(file_) == 0) && ok;
    file_ = nullptr;
    // rename replaces the target in one step; on any failure the temporary file is removed and a
    // create error raised. Clearing tempName_ leaves the destructor nothing to do.
    if (ok && rename(tempName_.c_str(), fileName_.c_str()) == 0) {
        tempName_.clear();
        return;
    }
    unlink(tempName_.c_str());
    tempName_.clear();
    ThrowCreateError(fileName_);
}

void TFileStream::Abandon() {
    // Streams opened without fmCreate, and committed ones, have no temporary name, so this does
    // nothing for them.
    if (tempName_.empty()) return;
    if (file_) fclose(file_);
    file_ = nullptr;
    unlink(tempName_.c_str());
    tempName_.clear();
}

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
    TFileStream in(fileName, fmOpenRead | fmShareDenyWrite);
    int64_t size = in.Size();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.ReadBuffer(bytes.data(), size);
    return bytes;
}

TPixelBlock ReadFileBlock(const std::string& fileName, int64_t maxBytes) {
    TFileStream in(fileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = in.Size();
    // The size is checked before the buffer is allocated.
    if (size > maxBytes)
        throw EOutOfResources(fileName + " is too large to read (" + std::to_string(size) + " bytes)");
    TPixelBlock bytes(static_cast<size_t>(size));
    in.ReadBuffer(bytes.data(), size);
    return bytes;
}

void WriteWholeFile(const std::string& fileName, const void* data, size_t size) {
    TFileStream out(fileName, fmCreate);
    try {
        out.WriteBuffer(data, int64_t(size));
    } catch (...) {
        out.Abandon();
        throw;
    }
    // Committed explicitly so that a failure to replace the file raises here, where the destructor
    // would swallow it.
    out.Commit();
}

} // namespace zapic
