/*
 * Implements the sub-block packer. buffer_[0] is kept for the length byte and fill_ counts it, so
 * the data sits in buffer_[1] to buffer_[fill_ - 1]. Write sends each full 256-byte block at once,
 * and Flush, or destruction, writes the rest with its length. The base stream raises on every
 * operation.
 */
#include "gif/gif_writer.h"

#include <cstring>
#include <exception>

#include "platform/exceptions.h"

namespace zapic {

int64_t TGIFStream::Read(void*, int64_t) { throw Exception("Invalid stream operation"); }
int64_t TGIFStream::Write(const void*, int64_t) { throw Exception("Invalid stream operation"); }
int64_t TGIFStream::Seek(int64_t, TSeekOrigin) { throw Exception("Invalid stream operation"); }

TGIFWriter::~TGIFWriter() {
    // A failing target must not throw out of a destructor while another failure unwinds.
    if (std::uncaught_exceptions() > 0) return;
    try {
        Flush();
    } catch (...) {
    }
}

void TGIFWriter::Flush() {
    if (!pending_) return;
    // fill_ includes the length byte: with fill_ at 11, the length is 10 and 11 bytes are written.
    buffer_[0] = uint8_t(fill_ - 1);
    target_.WriteBuffer(buffer_, fill_);
    fill_ = 1;
    pending_ = false;
}

int64_t TGIFWriter::Write(const void* buffer, int64_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
        // Copies only as much as fits in the current block, 256 - fill_ bytes.
        int64_t n = std::min<int64_t>(left, 256 - fill_);
        std::memcpy(buffer_ + fill_, p, size_t(n));
        fill_ += int(n);
        p += n;
        left -= n;
        pending_ = true;
        if (fill_ == 256) {
            buffer_[0] = 255;
            target_.WriteBuffer(buffer_, 256);
            fill_ = 1;
            pending_ = false;
        }
    }
    return count;
}

} // namespace zapic
