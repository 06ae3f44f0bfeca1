#include "gif/lzw_decoder.h"

#include <cstring>
#include <memory>
#include <vector>

#include "gif/gif_exception.h"
#include "gif/gif_frame.h"
#include "gif/gif_messages.h"
#include "gif/gif_stream_io.h"
#include "platform/stream.h"

namespace zapic {

namespace {

constexpr int TableSize = 4096;
constexpr int MaxMinCodeSize = 11;

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Copies len bytes in whole words. Every byte the result needs lies before dst, so words that
// reach past the source's end, or past dst + len, do no harm; the caller leaves room behind.
inline void CopyRun(uint8_t* dst, const uint8_t* src, size_t len) {
    for (;;) {
        uint64_t w;
        std::memcpy(&w, src, 8);
        std::memcpy(dst, &w, 8);
        if (len <= 8) return;
        len -= 8;
        src += 8;
        dst += 8;
    }
}

// The code stream's bytes, one data sub-block at a time.
struct TSubBlockInput {
    TStream& stream;
    uint8_t block[255 + 8] = {};
    bool exhausted = false; // the zero-length block has been read
    bool ended = false;     // the stream ended where a block size was due
    const std::function<void(const char*)>& warn;

    // Next sub-block into block; false (and the reason set) when there is none.
    bool Next(const uint8_t*& in, const uint8_t*& inEnd) {
        for (;;) {
            int size = ReadByte(stream);
            if (size < 0) {
                ended = true;
                return false;
            }
            if (size == 0) {
                exhausted = true;
                return false;
            }
            int64_t got = stream.Read(block, size);
            if (got < size) warn(gifmsg::PrematureEnd);
            if (got <= 0) continue;
            in = block;
            inEnd = block + got;
            return true;
        }
    }

    // Slow refill near the end of a sub-block: byte by byte, fetching the next sub-block when
    // needed. False when the data ends before `need` bits are there.
    bool Refill(const uint8_t*& in, const uint8_t*& inEnd, uint64_t& bits, int& nbits, int need) {
        bits &= (uint64_t(1) << nbits) - 1;
        while (nbits < need) {
            if (in < inEnd) {
                bits |= uint64_t(*in++) << nbits;
                nbits += 8;
                continue;
            }
            if (exhausted || ended || !Next(in, inEnd)) return false;
        }
        return true;
    }
};

struct TDecodeTables {
    uint16_t prefix[TableSize];
    uint8_t suffix[TableSize];
    uint16_t length[TableSize];
    uint32_t offset[TableSize];
    uint8_t stack[2 * TableSize + 8];
};

void FillInterlaceOrder(std::vector<uint32_t>& rows, int height) {
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    rows.clear();
    rows.reserve(size_t(height));
    for (int pass = 0; pass < 4; ++pass)
        for (int r = start[pass]; r < height; r += step[pass]) rows.push_back(uint32_t(r));
}

// Rows were decoded one after the other; move decoded row i to its place order[i], in place.
void Deinterlace(uint8_t* pixels, int width, int height) {
    std::vector<uint32_t> order;
    FillInterlaceOrder(order, height);
    std::vector<bool> done(static_cast<size_t>(height), false);
    std::vector<uint8_t> carry(static_cast<size_t>(width)), spare(static_cast<size_t>(width));
    for (int i = 0; i < height; ++i) {
        if (done[size_t(i)] || order[size_t(i)] == uint32_t(i)) {
            done[size_t(i)] = true;
            continue;
        }
        std::memcpy(carry.data(), pixels + size_t(i) * width, size_t(width));
        size_t j = order[size_t(i)];
        while (j != size_t(i)) {
            uint8_t* row = pixels + j * size_t(width);
            std::memcpy(spare.data(), row, size_t(width));
            std::memcpy(row, carry.data(), size_t(width));
            carry.swap(spare);
            done[j] = true;
            j = order[j];
        }
        std::memcpy(pixels + size_t(i) * width, carry.data(), size_t(width));
        done[size_t(i)] = true;
    }
}

} // namespace

int64_t DecodeLZW(TStream& stream, uint8_t* const base, int width, int height, bool interlaced,
                  uint8_t fill, const std::function<void(const char*)>& warn) {
    const int64_t count = int64_t(width) * height;
    uint8_t* out = base;
    uint8_t* const end = base + count;

    const int minCodeSize = ReadByte(stream);
    if (minCodeSize < 0) {
        if (fill) std::memset(base, fill, size_t(count));
        return 0;
    }
    if (minCodeSize > MaxMinCodeSize) FailGIF(gifmsg::InvalidData);

    TSubBlockInput input{stream, {}, false, false, warn};
    const uint8_t* in = input.block;
    const uint8_t* inEnd = input.block;
    uint64_t bits = 0;
    int nbits = 0;

    const int clear = 1 << minCodeSize;
    const int endCode = clear + 1;
    int codeSize = minCodeSize + 1;
    int sizeLimit = 2 * clear;
    int nextFree = clear + 2;
    int oldCode = 0, firstChar = 0;
    uint32_t prevOff = 0, prevLen = 0;
    // While every table entry is the string it was made from, strings are copied from where
    // they were first written; after damaged codes the exact table walk takes over until the
    // next clear code.
    bool regular = true;
    bool stoppedByEnd = false;

    auto tables = std::make_unique<TDecodeTables>();
    uint16_t* const prefix = tables->prefix;
    uint8_t* const suffix = tables->suffix;
    uint16_t* const length = tables->length;
    uint32_t* const offset = tables->offset;

    auto resetTable = [&] {
        for (int c = 0; c < TableSize; ++c) {
            prefix[c] = 0;
            suffix[c] = c < clear ? uint8_t(c) : 0;
        }
        codeSize = minCodeSize + 1;
        sizeLimit = 2 * clear;
        nextFree = clear + 2;
    };

    // -1 when no more bits can be had.
    auto fetch = [&](bool pixelsDue) -> int {
        if (nbits < codeSize) {
            if (inEnd - in >= 8) {
                bits |= Load64(in) << nbits;
                in += (63 - nbits) >> 3;
                nbits |= 56;
            } else if (!input.Refill(in, inEnd, bits, nbits, codeSize)) {
                if (input.exhausted && (nbits == 0 || pixelsDue)) warn(gifmsg::BitBufferUnderrun);
                return -1;
            }
        }
        int code = int(bits & ((uint64_t(1) << codeSize) - 1));
        bits >>= codeSize;
        nbits -= codeSize;
        return code;
    };

    auto addEntry = [&](int fc) {
        if (nextFree > TableSize - 1) return;
        prefix[nextFree] = uint16_t(oldCode);
        suffix[nextFree] = uint8_t(fc);
        offset[nextFree] = prevOff;
        length[nextFree] = uint16_t(prevLen + 1);
        ++nextFree;
        if (nextFree >= sizeLimit && sizeLimit <= TableSize - 1) {
            sizeLimit *= 2;
            ++codeSize;
        }
    };

    if (count > 0) {
        int code = clear; // the stream is read as if it began with a clear code
        for (;;) {
            if (code == clear) {
                resetTable();
                do code = fetch(true);
                while (code == clear);
                if (code < 0) break;
                if (code == endCode) {
                    stoppedByEnd = true;
                    break;
                }
                // Whatever else follows a clear code is one pixel, even a code the table lacks.
                *out = uint8_t(code);
                prevOff = uint32_t(out - base);
                prevLen = 1;
                ++out;
                oldCode = firstChar = code;
                regular = code < clear;
                if (out == end) break;
                code = fetch(true);
                if (code < 0) break;
                continue;
            }
            if (code == endCode) {
                stoppedByEnd = true;
                break;
            }
            const size_t room = size_t(end - out);
            if (regular && code <= nextFree) {
                size_t len;
                int fc;
                if (code < clear) {
                    fc = code;
                    len = 1;
                    *out = uint8_t(code);
                } else if (code < nextFree) {
                    const uint8_t* src = base + offset[code];
                    len = length[code];
                    fc = src[0];
                    if (len <= room)
                        CopyRun(out, src, len);
                    else
                        std::memcpy(out, src, room);
                } else {
                    // The code being defined: the previous string and its own first pixel.
                    const uint8_t* src = base + prevOff;
                    fc = firstChar;
                    len = prevLen + 1;
                    if (len <= room) {
                        CopyRun(out, src, prevLen);
                        out[prevLen] = uint8_t(fc);
                    } else {
                        for (size_t i = 0; i < room; ++i) out[i] = src[i];
                    }
                }
                addEntry(fc);
                prevOff = uint32_t(out - base);
                prevLen = uint32_t(len);
                oldCode = code;
                firstChar = fc;
                if (len >= room) {
                    out = end;
                    break;
                }
                out += len;
            } else {
                regular = false;
                uint8_t* sp = tables->stack;
                const int incoming = code;
                if (code >= nextFree) {
                    *sp++ = uint8_t(firstChar);
                    code = oldCode;
                }
                int steps = 0;
                while (code >= clear) {
                    *sp++ = suffix[code];
                    if (prefix[code] == code || ++steps > TableSize) FailGIF(gifmsg::CircularTableEntry);
                    code = prefix[code];
                }
                firstChar = code;
                *sp++ = uint8_t(code);
                if (nextFree <= TableSize - 1) {
                    prefix[nextFree] = uint16_t(oldCode);
                    suffix[nextFree] = uint8_t(firstChar);
                    ++nextFree;
                    if (nextFree >= sizeLimit && sizeLimit <= TableSize - 1) {
                        sizeLimit *= 2;
                        ++codeSize;
                    }
                }
                oldCode = incoming;
                while (sp != tables->stack && out != end) *out++ = *--sp;
                if (out == end) break;
            }
            code = fetch(true);
            if (code < 0) break;
        }
    }

    const int64_t decoded = out - base;
    if (decoded == count) {
        // One more code: normally the end code. Either way the rest of the data is skipped.
        int code = count == 0 ? clear : fetch(false);
        if (code >= 0 && !input.exhausted) SkipSubBlocks(stream);
    } else if (stoppedByEnd && !input.exhausted) {
        SkipSubBlocks(stream);
    }

    if (decoded < count) {
        if (fill)
            std::memset(out, fill, size_t(count - decoded));
        else
            std::memset(out, 0, size_t(std::min<int64_t>(count - decoded, int64_t(LZWOutputSlack))));
    }
    if (interlaced && height > 1) {
        if (decoded == count) {
            Deinterlace(base, width, height);
        } else {
            // Only the rows the data reached move; the others already hold the fill value, so
            // a huge frame with little data stays cheap.
            const size_t rows = size_t((decoded + width - 1) / width);
            std::vector<uint8_t> reached(base, base + rows * size_t(width));
            std::memset(base, fill, rows * size_t(width));
            std::vector<uint32_t> order;
            FillInterlaceOrder(order, height);
            for (size_t i = 0; i < rows; ++i)
                std::memcpy(base + size_t(order[i]) * size_t(width), reached.data() + i * size_t(width), size_t(width));
        }
    }
    return decoded;
}

void DecodeFramePixels(TGIFSubImage& frame, TStream& stream) {
    frame.AllocatePixels();
    uint8_t fill = 0;
    if (frame.IsTransparent() && frame.ControlExtension()) fill = frame.ControlExtension()->TransparentIndex();
    uint8_t* pixels = frame.Pixels();
    if (!pixels) {
        // No area: the data is still read through, so the next block starts in the right place.
        uint8_t none[LZWOutputSlack] = {};
        DecodeLZW(stream, none, 0, 0, false, 0, [&](const char* w) { frame.ReportWarning(WarningSeverity, w); });
        return;
    }
    DecodeLZW(stream, pixels, frame.Width(), frame.Height(), frame.IsInterlaced(), fill,
              [&](const char* w) { frame.ReportWarning(WarningSeverity, w); });
}

} // namespace zapic
