/*
 * Walks a PNG's chunks once to record the APNG layout without decoding pixels. IHDR is kept, acTL
 * gives the canvas, the loop count and the frame count, palette-like chunks before IDAT are kept
 * whole, and each fcTL starts a frame whose IDAT or fdAT data spans are collected. Sequence
 * numbers, sizes and checksums are checked along the way. A still PNG returns false; damage to the
 * animation chunks throws.
 */
#include "platform/apng_chunks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <zlib.h>

#include "platform/decode_limits.h"
#include "platform/exceptions.h"

namespace zapic {

namespace {

// A process-wide switch shared by every reader, on by default; atomic so it can be set while other
// threads read.
std::atomic<bool> checksumsChecked{true};

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

[[noreturn]] void Fail(const char* why) { throw EInvalidGraphic(std::string("APNG image is not valid: ") + why); }

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Chunks that change how the frames' pixels decode or look.
bool IsShared(const uint8_t* type) {
    for (const char* name : {"PLTE", "tRNS", "gAMA", "sRGB", "iCCP", "cHRM", "sBIT"})
        if (IsType(type, name)) return true;
    return false;
}

int DelayMs(uint16_t numerator, uint16_t denominator) {
    // A denominator of 0 means hundredths of a second.
    const int den = denominator == 0 ? 100 : denominator;
    // Rounds to the nearest millisecond: 1/10 gives (1000 + 5) / 10 = 100 ms, and 3/0 becomes
    // 3/100, giving (3000 + 50) / 100 = 30 ms.
    return int((int64_t(numerator) * 1000 + den / 2) / den);
}

} // namespace

void SetPNGChecksumsChecked(bool value) { checksumsChecked = value; }
bool PNGChecksumsChecked() { return checksumsChecked; }

bool ReadAPNGLayout(const uint8_t* data, size_t size, TAPNGLayout& out) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 || std::memcmp(data, signature, 8) != 0) return false;
    out = TAPNGLayout();
    bool headerSeen = false, animated = false, imageDataSeen = false;
    // Whether a frame control stood before the image data: then the default image is frame 0.
    bool defaultIsFrame = false;
    uint32_t declaredFrames = 0, nextSequence = 0;
    size_t at = 8;
    // Every chunk needs twelve bytes for its length, type and checksum, so trailing bytes shorter
    // than that end the walk.
    while (size - at >= 12) {
        const uint8_t* chunk = data + at;
        const uint32_t length = BE32(chunk);
        const uint8_t* type = chunk + 4;
        // A chunk that runs past the end: the file was cut short here.
        if (length > 0x7FFFFFFFu || length > size - at - 12) break;
        const uint8_t* body = chunk + 8;
        // The checksum covers the type and the data; with checks switched off every chunk counts
        // as intact.
        auto intact = [&] { return !checksumsChecked || uint32_t(crc32(0, type, uInt(length) + 4)) == BE32(body + length); };
        auto verify = [&] {
            if (!intact()) Fail("a chunk's checksum is wrong");
        };
        // Taken before `at` advances, so the span starts at the chunk's length field.
        const TByteSpan whole{at, size_t(length) + 12};
        at += size_t(length) + 12;

        if (!headerSeen) {
            // Not a PNG this reader can say more of than the still decoder will.
            if (!IsType(type, "IHDR") || length != 13 || !intact()) return false;
            headerSeen = true;
            std::memcpy(out.Header, body, 13);
            continue;
        }
        if (IsType(type, "IEND")) break;
        if (IsType(type, "IDAT")) {
            // Image data before any acTL means a still picture, which is left to the still
            // decoder.
            if (!animated) return false;
            verify();
            // IDAT may follow only the default frame's fcTL; a later frame control before it means
            // the layout is out of order.
            if (out.Frames.size() > (defaultIsFrame ? 1u : 0u)) Fail("image data follows the frames");
            imageDataSeen = true;
            // The offset + 8 skips the length and type, so the span holds the zlib data only.
            if (defaultIsFrame) out.Frames[0].Data.push_back({whole.offset + 8, length});
            continue;
        }
        if (IsType(type, "acTL")) {
            // A second acTL, or one after the image data, is ignored, so the first valid one
            // decides the animation.
            if (animated || imageDataSeen) continue;
            verify();
            if (length != 8) Fail("the animation control chunk has the wrong size");
            // A still's size is the still decoder's to judge; an animation's is checked here.
            const int64_t w = BE32(out.Header), h = BE32(out.Header + 4);
            CheckDecodeSize("APNG", w, h, 32);
            out.Width = int(w);
            out.Height = int(h);
            animated = true;
            declaredFrames = BE32(body);
            // The loop count is clamped so it fits a positive int.
            out.LoopCount = int(std::min<uint32_t>(BE32(body + 4), 0x7FFFFFFF));
            if (declaredFrames == 0) Fail("the animation has no frames");
            continue;
        }
        if (!imageDataSeen && IsShared(type)) {
            verify();
            out.Shared.push_back(whole);
            continue;
        }
        if (!animated) continue;
        if (IsType(type, "fcTL")) {
            verify();
            if (length != 26) Fail("a frame control chunk has the wrong size");
            // fcTL and fdAT share one sequence that starts at 0 and rises by one per chunk.
            if (BE32(body) != nextSequence++) Fail("the frame chunks are out of order");
            if (!out.Frames.empty() && out.Frames.back().Data.empty()) Fail("a frame has no image data");
            // A frame control beyond the declared count ends the walk, and the frames already read
            // are kept.
            if (out.Frames.size() >= declaredFrames) break;
            // Read into 64-bit values so x + w cannot overflow before the canvas check.
            const int64_t w = BE32(body + 4), h = BE32(body + 8), x = BE32(body + 12), y = BE32(body + 16);
            if (w < 1 || h < 1 || x + w > out.Width || y + h > out.Height) Fail("a frame lies outside the canvas");
            const uint8_t dispose = body[24], blend = body[25];
            if (dispose > 2 || blend > 1) Fail("a frame's dispose or blend operation is unknown");
            if (!imageDataSeen) {
                defaultIsFrame = true;
                // The default image has the canvas's size.
                if (x != 0 || y != 0 || w != out.Width || h != out.Height) Fail("the first frame is not the whole canvas");
            }
            TAPNGFrameChunks frame;
            frame.Facts.Area = TRect{int(x), int(y), int(x + w), int(y + h)};
            frame.Facts.DelayMs = DelayMs(BE16(body + 20), BE16(body + 22));
            frame.Facts.Disposal = dispose == 1   ? TFrameDisposal::fdBackground
                                   : dispose == 2 ? TFrameDisposal::fdPrevious
                                                  : TFrameDisposal::fdNone;
            // Nothing stands before the first frame to go back to.
            if (out.Frames.empty() && frame.Facts.Disposal == TFrameDisposal::fdPrevious)
                frame.Facts.Disposal = TFrameDisposal::fdBackground;
            frame.Facts.Blend = blend == 1;
            out.Frames.push_back(std::move(frame));
            continue;
        }
        if (IsType(type, "fdAT")) {
            verify();
            if (length < 4) Fail("a frame data chunk is too short");
            if (BE32(body) != nextSequence++) Fail("the frame chunks are out of order");
            // fdAT needs a frame to belong to, and that frame must not be the default one, whose
            // data comes from IDAT.
            if (!imageDataSeen || out.Frames.empty() || (defaultIsFrame && out.Frames.size() == 1))
                Fail("frame data stands before its frame control");
            // The offset + 12 also skips the four-byte sequence number.
            out.Frames.back().Data.push_back({whole.offset + 12, size_t(length) - 4});
        }
    }
    if (!animated) return false;
    // A last frame the file lost its data for.
    if (!out.Frames.empty() && out.Frames.back().Data.empty()) out.Frames.pop_back();
    // Can return with no frames at all; OpenAPNGAnimation rejects fewer than two.
    return true;
}

} // namespace zapic
