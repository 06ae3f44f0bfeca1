#include "gif/gif_frame_count.h"

#include <cctype>

#include "gif/gif_types.h"

namespace zapic {

namespace {

bool SignatureAt(const uint8_t* data, size_t size, size_t at) {
    return at + 6 <= size && std::toupper(data[at]) == 'G' && std::toupper(data[at + 1]) == 'I' &&
           std::toupper(data[at + 2]) == 'F';
}

// Size of a colour table announced by a packed byte, in bytes.
size_t TableBytes(uint8_t packed) { return (packed & 0x80) ? size_t(3) * (size_t(2) << (packed & 7)) : 0; }

} // namespace

int CountGIFFrames(const uint8_t* data, size_t size) {
    size_t at;
    if (SignatureAt(data, size, 0))
        at = 6;
    else if (SignatureAt(data, size, 4))
        at = 10;
    else
        return 0;
    if (at + 7 > size) return 0;
    at += 7 + TableBytes(data[at + 4]);

    // Past the sub-blocks that start at `at`; false when the data ends first.
    auto skipSubBlocks = [&]() {
        while (at < size) {
            const uint8_t length = data[at++];
            if (length == 0) return true;
            at += length;
        }
        return false;
    };
    int frames = 0;
    while (at < size) {
        const uint8_t block = data[at++];
        if (block == 0) continue; // stray padding between blocks, as the reader skips it
        if (block == gifbyte::Trailer) break;
        if (block == gifbyte::Extension) {
            ++at; // the label
            if (!skipSubBlocks()) break;
            continue;
        }
        if (block != gifbyte::Image || at + 9 > size) break;
        at += 9 + TableBytes(data[at + 8]);
        ++frames;
        ++at; // the LZW minimum code size
        if (!skipSubBlocks()) break;
    }
    return frames;
}

} // namespace zapic
