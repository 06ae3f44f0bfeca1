#pragma once
// Packing encoder output into data sub-blocks, and the one entry point that codes a frame's
// pixels into GIF image data.
#include <cstdint>

#include "platform/stream.h"

namespace zapic {

class TGIFSubImage;

// A stream that refuses every operation ("Invalid stream operation"); TGIFWriter replaces Write.
class TGIFStream : public TStream {
public:
    explicit TGIFStream(TStream& target) : target_(target) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

protected:
    TStream& target_;
    uint8_t buffer_[256] = {};
    int fill_ = 1;
};

// Collects bytes into 255-byte sub-blocks, each written to the target in one piece. The last,
// partly filled block is written on destruction; the zero-length terminator is the caller's.
class TGIFWriter final : public TGIFStream {
public:
    using TGIFStream::TGIFStream;
    ~TGIFWriter() override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Writes the partly filled block now (what destruction would do).
    void Flush();

private:
    bool pending_ = false;
};

// Writes the frame's image data: minimum code size, code stream in sub-blocks, terminator.
void EncodeFrame(TGIFSubImage& frame, TStream& stream);

} // namespace zapic
