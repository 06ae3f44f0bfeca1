/*
 * Byte-level helpers over TStream for GIF's little-endian words and length-prefixed data
 * sub-blocks. Exact reads raise the GIF error for a premature end, while the sub-block readers
 * stop quietly at a zero length or at the end of the stream.
 */
#include "gif/gif_stream_io.h"

#include <cstring>

#include "gif/gif_exception.h"
#include "gif/gif_messages.h"
#include "platform/stream.h"

namespace zapic {

void ReadExact(TStream& stream, void* buffer, int64_t count) {
    // A count of zero or less reads nothing and never fails.
    if (count > 0 && stream.Read(buffer, count) != count) FailGIF(gifmsg::PrematureEnd);
}

int ReadByte(TStream& stream) {
    uint8_t b;
    return stream.Read(&b, 1) == 1 ? b : -1;
}

uint8_t ReadByteExact(TStream& stream) {
    uint8_t b;
    ReadExact(stream, &b, 1);
    return b;
}

void WriteByte(TStream& stream, uint8_t value) { stream.WriteBuffer(&value, 1); }

void WriteWord(TStream& stream, uint16_t value) {
    // Low byte first; 0x0140 is written as 0x40 then 0x01.
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    stream.WriteBuffer(b, 2);
}

void StepBack(TStream& stream, int64_t count) { stream.Seek(-count, TSeekOrigin::soCurrent); }

int BitsForColors(int count) {
    if (count <= 0) return 0;
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

void ReadSubBlocksAsLines(TStream& stream, std::vector<std::string>& lines) {
    lines.clear();
    uint8_t data[255];
    for (;;) {
        int size = ReadByte(stream);
        // -1 (end of the stream) and 0 (the terminator) both end the run, so a truncated run
        // returns the lines read so far.
        if (size <= 0) return;
        ReadExact(stream, data, size);
        const void* zero = std::memchr(data, 0, size_t(size));
        size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size_t(size);
        lines.emplace_back(reinterpret_cast<const char*>(data), length);
    }
}

void WriteLinesAsSubBlocks(TStream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        size_t done = 0;
        while (done < line.size()) {
            // A line of 600 bytes is written as sub-blocks of 255, 255 and 90 bytes.
            size_t piece = std::min<size_t>(255, line.size() - done);
            WriteByte(stream, uint8_t(piece));
            stream.WriteBuffer(line.data() + done, int64_t(piece));
            done += piece;
        }
    }
    WriteByte(stream, 0);
}

void SkipSubBlocks(TStream& stream) {
    for (;;) {
        int size = ReadByte(stream);
        if (size <= 0) return;
        // Steps over the sub-block's data by seeking, without reading it.
        stream.Seek(size, TSeekOrigin::soCurrent);
    }
}

} // namespace zapic
