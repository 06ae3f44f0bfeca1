#pragma once
// Byte streams: the one road for every file and memory buffer the codecs read and write.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pixel_block.h"

namespace zapic {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t size);

    // Exact transfers: a short read raises EReadError "Stream read error", a short write
    // EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source (the whole source from its start when count is 0).
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return int64_t(data_.size()); }
    void SetSize(int64_t size) override;

    uint8_t* Memory() { return data_.data(); }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    std::vector<uint8_t> TakeBytes();
    void Clear();
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& target);
    void SaveToFile(const std::string& fileName);

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// Reads bytes that someone else owns, without a copy; they must outlive the stream.
class TByteViewStream : public TStream {
public:
    TByteViewStream(const uint8_t* data, size_t size) : data_(data), size_(int64_t(size)) {}
    int64_t Read(void* buffer, int64_t count) override;
    // Raises EWriteError: the bytes are not the stream's to change.
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t position_ = 0;
};

// Open modes: one access mode, optionally or-ed with a share mode.
enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyWrite = 0x0020,
    fmCreate = 0xFF00,
};

// A file. Opened for reading or writing as it stands; with fmCreate the bytes go to a
// temporary file beside the target, which replaces the target only when Commit() is called
// (or the stream is destroyed without an exception in flight), so a failed write never
// leaves half a file.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, uint32_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

    // Finishes a created file: flushes, syncs and renames it over the target.
    // Raises EFCreateError when that fails. Does nothing for opened files.
    void Commit();
    // Drops a created file without touching the target.
    void Abandon();
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    std::string tempName_;
    FILE* file_ = nullptr;
    bool writeFailed_ = false;
    int uncaughtAtOpen_ = 0;
};

// Whole-file helpers.
std::vector<uint8_t> ReadWholeFile(const std::string& fileName);
// The file's bytes in one read of one open file, in memory that is not zeroed first (the read
// touches each page once). Raises EFOpenError when the file cannot be opened and EReadError
// when it cannot be read, or is larger than `maxBytes`.
TPixelBlock ReadFileBlock(const std::string& fileName, int64_t maxBytes);
void WriteWholeFile(const std::string& fileName, const void* data, size_t size);

} // namespace zapic
