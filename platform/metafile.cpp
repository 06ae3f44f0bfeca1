/*
 * Identifies a metafile from its first 44 bytes and always raises. An EMF is recognised by record
 * type 1 with the EMF signature at offset 40, a WMF by its 18-byte header, which may sit behind a
 * 22-byte placeable header, and anything else is invalid.
 */
#include "platform/metafile.h"

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr uint32_t EmfSignature = 0x464D4520; // " EMF"

} // namespace

void TMetafile::LoadFromStream(TStream& stream) {
    // Zero-filled, so a short read leaves zeros behind the bytes that came in.
    uint8_t head[44] = {};
    int64_t got = stream.Read(head, sizeof head);
    if (got >= 44 && U32(head) == 1 && U32(head + 40) == EmfSignature) {
        enhanced_ = true;
        throw EUnsupportedGraphicFormat("EMF", "Enhanced metafiles (EMF) cannot be shown by this program");
    }
    // A placeable header (22 bytes) may stand in front of the metafile header proper.
    const uint8_t* wmf = got >= 22 && U32(head) == PlaceableKey ? head + 22 : head;
    // The bytes after the optional placeable header. For example, 40 bytes read with the placeable
    // key leave 18, just enough for the header test.
    int64_t left = got - (wmf - head);
    if (left >= 18 && (U16(wmf) == 1 || U16(wmf) == 2) && U16(wmf + 2) == 9 &&
        (U16(wmf + 4) == 0x0100 || U16(wmf + 4) == 0x0300)) {
        enhanced_ = false;
        throw EUnsupportedGraphicFormat("WMF", "Windows metafiles (WMF) cannot be shown by this program");
    }
    throw EInvalidGraphic("Invalid metafile");
}

void TMetafile::SaveToStream(TStream&) const { throw EInvalidGraphic("Metafile is empty"); }

} // namespace zapic
