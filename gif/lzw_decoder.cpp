#include "gif/lzw_decoder.h"

#include <climits>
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
// No string of a table that is built one entry per code is longer.
constexpr size_t MaxStringLength = TableSize;

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Copies len bytes in whole words. Every byte the result needs lies before dst, so words that
// reach past the source's end, or past dst + len, do no harm; the caller leaves room behind.
inline void CopyRun(uint8_t* dst, const uint8_t* src, size_t len) {
    for (;;) {
        std::memcpy(dst, src, 8);
        if (len <= 8) return;
        len -= 8;
        src += 8;
        dst += 8;
    }
}

// The code stream's bytes: runs of data sub-blocks gathered into one buffer, so that codes are
// taken from whole words across sub-block ends. Reading ahead is harmless: whenever decoding
// stops for a reason other than the data's end, the rest of the data is skipped anyway.
struct TCodeInput {
    static constexpr size_t Capacity = 16 * 255;

    TStream& stream;
    const std::function<void(const char*)>& warn;
    const uint8_t* dataEnd = buf;
    // Where the bytes of a sub-block that the stream's end cut short begin. The warning comes
    // when decoding first needs them, as it would had the sub-block been read only then.
    const uint8_t* shortBlock = nullptr;
    bool exhausted = false; // the zero-length block has been read
    bool ended = false;     // the stream ended where a block size was due
    uint8_t buf[Capacity + 8];

    TCodeInput(TStream& s, const std::function<void(const char*)>& w) : stream(s), warn(w) {}

    // Words may be loaded from below this.
    const uint8_t* WordLimit() const { return shortBlock ? shortBlock : dataEnd; }
    bool MoreToRead() const { return !exhausted && !ended && !shortBlock; }

    // Moves the unread bytes from `in` on to the front and reads sub-blocks behind them;
    // returns where the unread bytes now begin.
    [[gnu::noinline]] const uint8_t* Gather(const uint8_t* in) {
        const size_t keep = size_t(dataEnd - in);
        std::memmove(buf, in, keep);
        uint8_t* end = buf + keep;
        while (!exhausted && !ended && !shortBlock && size_t(buf + Capacity - end) >= 255) {
            const int size = ReadByte(stream);
            if (size < 0) {
                ended = true;
            } else if (size == 0) {
                exhausted = true;
            } else {
                const int64_t got = stream.Read(end, size);
                if (got < size) shortBlock = end;
                if (got > 0) end += got;
            }
        }
        dataEnd = end;
        return buf;
    }
};

struct TDecodeTables {
    // Strings of a table built by intact data lie in the output already: (length << 32) | offset
    // of where each was first written. Frames have fewer than 2^32 pixels.
    uint64_t string[TableSize + 1];
    // The classic table, for data that defines codes out of order; built from the above when
    // such data turns up. Slot TableSize takes the writes of a full table.
    uint16_t prefix[TableSize + 1];
    uint8_t suffix[TableSize + 1];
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
    if (count >= (int64_t(1) << 32)) FailGIF(gifmsg::InvalidData);
    uint8_t* out = base;
    uint8_t* const end = base + count;
    // Below this any string fits, so the copies need no check against the end.
    uint8_t* const roomyEnd = count > int64_t(MaxStringLength) ? end - MaxStringLength : base;

    const int minCodeSize = ReadByte(stream);
    if (minCodeSize < 0) {
        if (fill) std::memset(base, fill, size_t(count));
        return 0;
    }
    if (minCodeSize > MaxMinCodeSize) FailGIF(gifmsg::InvalidData);

    auto input = std::make_unique<TCodeInput>(stream, warn);
    auto tables = std::make_unique_for_overwrite<TDecodeTables>();
    uint64_t* const strings = tables->string;
    uint16_t* const prefix = tables->prefix;
    uint8_t* const suffix = tables->suffix;

    const uint8_t* in = input->buf;
    uintptr_t wordEnd = 0; // a word can be loaded while in <= wordEnd
    uint64_t bits = 0;
    int nbits = 0;

    const uint32_t clear = 1u << minCodeSize;
    const uint32_t endCode = clear + 1;
    const uint32_t firstEntry = clear + 2;
    int codeSize = 0;
    uint64_t mask = 0;
    uint32_t sizeLimit = 0, nextFree = 0;
    uint32_t growAt = 0; // nextFree at which the code size or the table's state changes
    uint32_t step = 1;   // 0 once the table is full; its writes go to the spare slot
    uint32_t oldCode = 0, firstChar = 0;
    uint64_t prevString = 0; // the last string written, as in `strings`
    uint32_t code = 0;
    bool stoppedByEnd = false;

    auto resetTable = [&] {
        codeSize = minCodeSize + 1;
        mask = (uint64_t(1) << codeSize) - 1;
        sizeLimit = 2 * clear;
        nextFree = firstEntry;
        step = 1;
        growAt = sizeLimit <= TableSize - 1 ? sizeLimit : TableSize;
    };
    auto grow = [&] {
        if (nextFree >= sizeLimit && sizeLimit <= TableSize - 1) {
            sizeLimit *= 2;
            ++codeSize;
            mask = (uint64_t(1) << codeSize) - 1;
        }
        if (nextFree >= TableSize) step = 0;
        growAt = step == 0 ? UINT32_MAX : sizeLimit <= TableSize - 1 ? sizeLimit : TableSize;
    };

    // Makes codeSize bits ready; false when the data has no more.
    auto refill = [&](bool pixelsDue) -> bool {
        if (reinterpret_cast<uintptr_t>(in) <= wordEnd) [[likely]] {
            bits |= Load64(in) << nbits;
            in += (63 - nbits) >> 3;
            nbits |= 56;
            return true;
        }
        if (input->MoreToRead()) {
            in = input->Gather(in);
            wordEnd = input->WordLimit() - input->buf >= 8 ? reinterpret_cast<uintptr_t>(input->WordLimit() - 8) : 0;
            if (reinterpret_cast<uintptr_t>(in) <= wordEnd) {
                bits |= Load64(in) << nbits;
                in += (63 - nbits) >> 3;
                nbits |= 56;
                return true;
            }
        }
        bits &= (uint64_t(1) << nbits) - 1;
        while (nbits < codeSize) {
            if (in == input->shortBlock) {
                warn(gifmsg::PrematureEnd);
                input->shortBlock = nullptr;
            }
            if (in < input->dataEnd) {
                bits |= uint64_t(*in++) << nbits;
                nbits += 8;
            } else if (input->MoreToRead()) {
                in = input->Gather(in);
            } else {
                if (input->exhausted && (nbits == 0 || pixelsDue)) warn(gifmsg::BitBufferUnderrun);
                return false;
            }
        }
        wordEnd = input->WordLimit() - input->buf >= 8 ? reinterpret_cast<uintptr_t>(input->WordLimit() - 8) : 0;
        return true;
    };
    auto take = [&] {
        const uint32_t c = uint32_t(bits & mask);
        bits >>= codeSize;
        nbits -= codeSize;
        return c;
    };

    // The strings of the table so far as prefix and suffix, for the classic table walk.
    auto buildClassicTable = [&] {
        for (uint32_t c = 0; c < TableSize + 1; ++c) {
            if (c >= firstEntry && c < nextFree) {
                const uint64_t s = strings[c];
                suffix[c] = base[uint32_t(s) + (s >> 32) - 1];
            } else {
                prefix[c] = 0;
                suffix[c] = c < clear ? uint8_t(c) : 0;
            }
        }
    };

    // One code of intact data: true when the code needs the careful path (clear, end, a code
    // beyond the table) or the frame is full.
    auto regularCode = [&](bool nearEnd) __attribute__((always_inline)) -> bool {
        uint64_t len;
        if (code < clear) {
            *out = uint8_t(code);
            len = 1;
        } else if (code - firstEntry < nextFree - firstEntry) {
            const uint64_t s = strings[code];
            const uint8_t* src = base + uint32_t(s);
            len = s >> 32;
            if (nearEnd && len > size_t(end - out))
                std::memcpy(out, src, size_t(end - out));
            else
                CopyRun(out, src, len);
        } else if (code == nextFree) {
            // The code being defined: the previous string and its own first pixel.
            const uint8_t* src = base + uint32_t(prevString);
            len = (prevString >> 32) + 1;
            if (nearEnd && len > size_t(end - out)) {
                std::memcpy(out, src, size_t(end - out));
            } else {
                CopyRun(out, src, len - 1);
                out[len - 1] = src[0];
            }
        } else {
            return true;
        }
        strings[nextFree] = prevString + (uint64_t(1) << 32);
        prefix[nextFree] = uint16_t(oldCode);
        nextFree += step;
        if (nextFree >= growAt) [[unlikely]] grow();
        oldCode = code;
        prevString = (len << 32) | uint64_t(out - base);
        out += len;
        if (nearEnd && out >= end) {
            out = end;
            return true;
        }
        return false;
    };

    if (count == 0) goto complete;
    code = clear; // the stream is read as if it began with a clear code

clearCode:
    resetTable();
    do {
        if (nbits < codeSize && !refill(true)) goto stopped;
        code = take();
    } while (code == clear);
    if (code == endCode) {
        stoppedByEnd = true;
        goto stopped;
    }
    // Whatever else follows a clear code is one pixel, even a code the table lacks.
    *out = uint8_t(code);
    prevString = (uint64_t(1) << 32) | uint64_t(out - base);
    ++out;
    oldCode = firstChar = code;
    if (out == end) goto complete;
    if (code >= clear) {
        buildClassicTable();
        goto classic;
    }

    for (;;) {
        while (out < roomyEnd) {
            if (nbits < codeSize && !refill(true)) goto stopped;
            code = take();
            if (regularCode(false)) goto unusual;
        }
        while (out < end) {
            if (nbits < codeSize && !refill(true)) goto stopped;
            code = take();
            if (regularCode(true)) goto unusual;
        }
        goto complete;
    unusual:
        if (out == end) goto complete;
        if (code == clear) goto clearCode;
        if (code == endCode) {
            stoppedByEnd = true;
            goto stopped;
        }
        // A code beyond the table: from here to the next clear code the table is walked.
        firstChar = base[uint32_t(prevString)];
        buildClassicTable();
        goto classicCode;
    }

classic:
    for (;;) {
        if (nbits < codeSize && !refill(true)) goto stopped;
        code = take();
    classicCode:
        if (code == clear) goto clearCode;
        if (code == endCode) {
            stoppedByEnd = true;
            goto stopped;
        }
        uint8_t* sp = tables->stack;
        const uint32_t incoming = code;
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
        prefix[nextFree] = uint16_t(oldCode);
        suffix[nextFree] = uint8_t(firstChar);
        nextFree += step;
        if (nextFree >= growAt) grow();
        oldCode = incoming;
        while (sp != tables->stack && out != end) *out++ = *--sp;
        if (out == end) goto complete;
    }

complete:
    // One more code: normally the end code. Either way the rest of the data is skipped.
    if (count == 0 || nbits >= codeSize || refill(false)) {
        if (!input->exhausted) SkipSubBlocks(stream);
    }
    goto done;

stopped:
    if (stoppedByEnd && !input->exhausted) SkipSubBlocks(stream);

done:
    const int64_t decoded = out - base;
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
