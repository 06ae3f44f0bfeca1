#pragma once
// A bounds-checked walk over ISO base media boxes (AVIF, HEIF), for the few item properties
// the format libraries do not report.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zapic {

// Calls fn(type, payload, payloadSize) for each box in [data, data + size) until it returns
// true; says whether one did. A box whose size runs past the end ends the walk.
template <typename Fn>
bool ForEachBox(const uint8_t* data, size_t size, Fn fn) {
    auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    size_t at = 0;
    while (size - at >= 8) {
        uint64_t boxSize = be32(data + at);
        size_t header = 8;
        if (boxSize == 1) {
            if (size - at < 16) return false;
            boxSize = uint64_t(be32(data + at + 8)) << 32 | be32(data + at + 12);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        if (boxSize < header || boxSize > size - at) return false;
        if (fn(std::string_view(reinterpret_cast<const char*>(data + at + 4), 4), data + at + header,
               size_t(boxSize) - header))
            return true;
        at += size_t(boxSize);
    }
    return false;
}

// The same over the item properties (meta / iprp / ipco) of a file.
template <typename Fn>
bool ForEachItemProperty(const uint8_t* data, size_t size, Fn fn) {
    return ForEachBox(data, size, [&](std::string_view type, const uint8_t* meta, size_t metaSize) {
        if (type != "meta" || metaSize < 4) return false;
        // A full box: version and flags first.
        return ForEachBox(meta + 4, metaSize - 4, [&](std::string_view t, const uint8_t* iprp, size_t iprpSize) {
            if (t != "iprp") return false;
            return ForEachBox(iprp, iprpSize, [&](std::string_view u, const uint8_t* ipco, size_t ipcoSize) {
                return u == "ipco" && ForEachBox(ipco, ipcoSize, fn);
            });
        });
    });
}

} // namespace zapic
