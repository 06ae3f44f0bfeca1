/*
 * Lossless JPEG rotations and mirrors through the TurboJPEG transform API, with the algebra of the
 * eight transforms and an in-place rewrite of the EXIF orientation tag. Each transform is split
 * into quarter turns plus a horizontal mirror; JPEGTransformOf and Split are inverses over those
 * pairs, and ComposeTransforms works on them. TransformJPEG runs one transform on the compressed
 * data, then sets the result's orientation tag to 1 through ResetEXIFOrientation.
 */
#include "platform/jpeg_transform.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/exceptions.h"

namespace zapic {

TJPEGTransform JPEGTransformOf(int quarterTurns, bool mirrored) {
    static constexpr TJPEGTransform plain[] = {TJPEGTransform::None, TJPEGTransform::Rotate90,
                                               TJPEGTransform::Rotate180, TJPEGTransform::Rotate270};
    // A right turn after a horizontal mirror maps (x, y) to (h-1-y, w-1-x): the transverse.
    static constexpr TJPEGTransform mirror[] = {TJPEGTransform::FlipHorizontal, TJPEGTransform::Transverse,
                                                TJPEGTransform::FlipVertical, TJPEGTransform::Transpose};
    // Normalizes any turn count, negative ones included, into 0..3: -1 gives 3, and 5 gives 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    return mirrored ? mirror[turns] : plain[turns];
}

namespace {

struct TTurnsAndMirror {
    int turns;
    bool mirrored;
};

TTurnsAndMirror Split(TJPEGTransform transform) {
    switch (transform) {
    case TJPEGTransform::None: return {0, false};
    case TJPEGTransform::Rotate90: return {1, false};
    case TJPEGTransform::Rotate180: return {2, false};
    case TJPEGTransform::Rotate270: return {3, false};
    case TJPEGTransform::FlipHorizontal: return {0, true};
    case TJPEGTransform::Transverse: return {1, true};
    case TJPEGTransform::FlipVertical: return {2, true};
    case TJPEGTransform::Transpose: return {3, true};
    }
    return {0, false};
}

} // namespace

TJPEGTransform TransformOfOrientation(int orientation) {
    static constexpr TJPEGTransform upright[] = {TJPEGTransform::None,         TJPEGTransform::FlipHorizontal,
                                                 TJPEGTransform::Rotate180,    TJPEGTransform::FlipVertical,
                                                 TJPEGTransform::Transpose,    TJPEGTransform::Rotate90,
                                                 TJPEGTransform::Transverse,   TJPEGTransform::Rotate270};
    // Indexes by tag 1..8, so tag 6, for example, gives Rotate90; any tag outside that range, such
    // as 0, gives None.
    return orientation >= 1 && orientation <= 8 ? upright[orientation - 1] : TJPEGTransform::None;
}

TJPEGTransform ComposeTransforms(TJPEGTransform first, TJPEGTransform then) {
    // Example: FlipHorizontal then Rotate90 gives 1 turn and one mirror, which is Transverse.
    // Rotate90 then FlipHorizontal gives 0-1 = -1, normalized to 3, with a mirror, which is
    // Transpose. Two mirrors cancel through the inequality.
    const TTurnsAndMirror a = Split(first), b = Split(then);
    // A mirror after turns reverses their direction: H R^t = R^-t H.
    return JPEGTransformOf(b.turns + (b.mirrored ? -a.turns : a.turns), a.mirrored != b.mirrored);
}

namespace {

int OperationOf(TJPEGTransform transform) {
    switch (transform) {
    case TJPEGTransform::None: return TJXOP_NONE;
    case TJPEGTransform::FlipHorizontal: return TJXOP_HFLIP;
    case TJPEGTransform::FlipVertical: return TJXOP_VFLIP;
    case TJPEGTransform::Transpose: return TJXOP_TRANSPOSE;
    case TJPEGTransform::Transverse: return TJXOP_TRANSVERSE;
    case TJPEGTransform::Rotate90: return TJXOP_ROT90;
    case TJPEGTransform::Rotate180: return TJXOP_ROT180;
    case TJPEGTransform::Rotate270: return TJXOP_ROT270;
    }
    return TJXOP_NONE;
}

// Deleter that makes the TurboJPEG handle get destroyed on every exit, the throws included.
struct THandleFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Reads a TIFF field in the byte order its header names: little for II, big for MM.
uint32_t read16(const uint8_t* p, bool little) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; }
uint32_t read32(const uint8_t* p, bool little) {
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

std::optional<std::vector<uint8_t>> TransformJPEG(const std::vector<uint8_t>& jpeg, TJPEGTransform transform,
                                                  bool trim) {
    // The size is passed as unsigned long below, so a larger input is refused before that cast;
    // fewer than four bytes are refused outright.
    if (jpeg.size() < 4 || jpeg.size() > 0xFFFFFFFFu) throw EInvalidGraphic("JPEG error: not a JPEG file");
    std::unique_ptr<void, THandleFree> handle(tjInitTransform());
    if (!handle) throw EInvalidGraphic("JPEG error: cannot start the lossless transform");
    tjtransform step{};
    step.op = OperationOf(transform);
    // TRIM drops the partial edge blocks that cannot be moved; PERFECT makes the call fail
    // instead.
    step.options = trim ? TJXOPT_TRIM : TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With flags 0, TurboJPEG allocates out itself, which is why both the failure and the success
    // path release it with tjFree.
    if (tjTransform(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &out, &outSize, &step, 0) != 0) {
        const std::string reason = tjGetErrorStr2(handle.get());
        tjFree(out);
        // The perfect transform refuses a picture whose edge blocks would not move whole.
        if (!trim && reason.find("perfect") != std::string::npos) return std::nullopt;
        throw EInvalidGraphic("JPEG error: " + reason);
    }
    std::vector<uint8_t> result(out, out + outSize);
    tjFree(out);
    // Its result is ignored, so data without an orientation tag is returned as the transform wrote
    // it.
    ResetEXIFOrientation(result);
    return result;
}

bool ResetEXIFOrientation(std::vector<uint8_t>& jpeg) {
    const size_t size = jpeg.size();
    if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    size_t at = 2;
    // Only the first EXIF APP1 is examined, and its outcome is final whether or not a tag was
    // rewritten.
    while (at + 4 <= size) {
        if (jpeg[at] != 0xFF) return false;
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false; // the picture data: no more headers
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        const size_t body = at + 4, bodySize = length - 2;
        // Fourteen bytes cover the six-byte Exif header plus the eight-byte TIFF header: byte
        // order, 42, and the offset of the first IFD.
        if (marker == 0xE1 && bodySize >= 14 && std::memcmp(&jpeg[body], "Exif\0\0", 6) == 0) {
            uint8_t* tiff = &jpeg[body + 6];
            const size_t tiffSize = bodySize - 6;
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return false;
            if (read16(tiff + 2, little) != 42) return false;
            const uint32_t ifd = read32(tiff + 4, little);
            // The IFD offset counts from the TIFF header; the two-byte entry count and then count
            // entries of twelve bytes each must fit inside the segment.
            if (ifd > tiffSize || tiffSize - ifd < 2) return false;
            const uint32_t count = read16(tiff + ifd, little);
            if ((tiffSize - ifd - 2) / 12 < count) return false;
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t* entry = tiff + ifd + 2 + 12 * i;
                if (read16(entry, little) != 0x0112) continue;
                // A SHORT as the standard says, or a LONG as some writers put it and the reader takes.
                const uint32_t type = read16(entry + 2, little);
                // Only a single value is accepted; any other count leaves the file untouched and
                // returns false.
                if ((type != 3 && type != 4) || read32(entry + 4, little) != 1) return false;
                const int bytes = type == 3 ? 2 : 4;
                // Writes 1 in place in the field's byte order: little-endian sets the first byte,
                // big-endian the last, so a big-endian SHORT becomes 00 01.
                for (int b = 0; b < bytes; ++b) entry[8 + b] = uint8_t((little ? b == 0 : b == bytes - 1) ? 1 : 0);
                return true;
            }
            return false;
        }
        at += 2 + length;
    }
    return false;
}

} // namespace zapic
