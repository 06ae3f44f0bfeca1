/*
 * Opens a file as an animation by reading its first twelve bytes. A RIFF/WEBP header goes to the
 * WebP reader and the PNG signature to the APNG reader, each given the whole file; any other file
 * gives null.
 */
#include "platform/animation.h"

#include <cstring>

#include "platform/apng_animation.h"
#include "platform/stream.h"
#include "platform/webp_animation.h"

namespace zapic {

namespace {
enum class TAnimationKind { None, WebP, PNG };

// Told from the first bytes, so that other pictures are not read whole a second time.
TAnimationKind KindOf(const std::string& fileName) {
    uint8_t head[12] = {};
    TFileStream stream(fileName, fmOpenRead);
    // A file shorter than the header gives a small count, so the length tests below reject it
    // rather than compare zero bytes.
    const int64_t got = stream.Read(head, sizeof head);
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return TAnimationKind::WebP;
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) == 0) return TAnimationKind::PNG;
    return TAnimationKind::None;
}
} // namespace

std::unique_ptr<TAnimation> OpenAnimation(const std::string& fileName) {
    switch (KindOf(fileName)) {
    case TAnimationKind::WebP: return OpenWebPAnimation(ReadFileBlock(fileName, INT64_MAX));
    case TAnimationKind::PNG: return OpenAPNGAnimation(ReadFileBlock(fileName, INT64_MAX));
    case TAnimationKind::None: break;
    }
    return nullptr;
}

} // namespace zapic
