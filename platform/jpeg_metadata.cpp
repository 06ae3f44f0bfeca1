/*
 * Walks the marker segments from just after SOI up to the first scan or end marker, stopping at
 * any byte that is not a marker or any length that runs past the buffer. The first EXIF APP1
 * supplies the orientation. ICC APP2 chunks are placed by their 1-based sequence numbers into
 * slots sized by the first chunk's count, and are joined only when every slot was filled and no
 * chunk was bad.
 */
#include "platform/jpeg_metadata.h"

#include <cstring>

#include "platform/decode_limits.h"
#include "platform/orientation.h"

namespace zapic {

TJPEGMetadata ReadJPEGMetadata(const uint8_t* data, size_t size) {
    TJPEGMetadata meta;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return meta;
    bool orientationSeen = false;
    std::vector<std::vector<uint8_t>> chunks;
    size_t chunkBytes = 0;
    bool chunksBad = false;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) break;
        uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // SOI, RST0..RST7 and TEM carry no length field, so only their two marker bytes are
        // skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break; // image data or end: no more metadata
        size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size) break;
        const uint8_t* body = data + at + 4;
        size_t bodySize = length - 2;
        if (marker == 0xE1 && !orientationSeen && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            meta.orientation = ExifOrientation(body, bodySize);
            orientationSeen = true;
        } else if (marker == 0xE2 && bodySize >= 14 && std::memcmp(body, "ICC_PROFILE\0", 12) == 0) {
            unsigned sequence = body[12], count = body[13];
            if (chunks.empty() && count > 0) chunks.resize(count);
            // A chunk with sequence 0, a count differing from the first chunk's, a repeated slot
            // or an empty body spoils the whole profile; so does going past MaxMetadataBytes in
            // total.
            if (sequence == 0 || count != chunks.size() || sequence > count || !chunks[sequence - 1].empty() ||
                bodySize == 14)
                chunksBad = true;
            else if ((chunkBytes += bodySize - 14) <= MaxMetadataBytes)
                chunks[sequence - 1].assign(body + 14, body + bodySize);
            else
                chunksBad = true;
        }
        at += 2 + length;
    }
    if (!chunksBad && !chunks.empty()) {
        for (const auto& chunk : chunks)
            if (chunk.empty()) return meta;
        for (const auto& chunk : chunks) meta.icc.insert(meta.icc.end(), chunk.begin(), chunk.end());
    }
    return meta;
}

} // namespace zapic
