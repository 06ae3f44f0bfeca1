#include "gif/lzw_decoder.h"

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "gif/gif_exception.h"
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

// Copies len bytes 16 at a time. Every byte the result needs lies before dst, so chunks that
// reach past the source's end, or past dst + len, do no harm; the caller leaves room behind.
// A chunk may overlap its target, hence the copy through a temporary.
inline void CopyRun(uint8_t* dst, const uint8_t* src, size_t len) {
    for (;;) {
        uint8_t chunk[16];
        std::memcpy(chunk, src, 16);
        std::memcpy(dst, chunk, 16);
        if (len <= 16) return;
        len -= 16;
        src += 16;
        dst += 16;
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
    // Strings of a table built by intact data lie in the output already: where each was first
    // written, and its length. Frames have fewer than 2^32 pixels.
    uint32_t offset[TableSize + 1];
    uint16_t length[TableSize + 1];
    // The classic table, for data that defines codes out of order; built from the above when
    // such data turns up. Slot TableSize takes the writes of a full table.
    uint16_t prefix[TableSize + 1];
    uint8_t suffix[TableSize + 1];
    uint8_t stack[2 * TableSize + 8];
};

// What decoding carries from code to code.
struct TLZWState {
    // Input: `bits` holds `nbits` unread bits; a word can be loaded from `in` while in <= wordEnd.
    const uint8_t* in;
    uintptr_t wordEnd;
    uint64_t bits;
    uint32_t nbits;
    uint32_t codeSize;
    uint64_t mask;
    // Output: below roomyEnd any string fits, so copies need no check against the frame's end.
    uint8_t* out;
    uint8_t* base;
    uint8_t* roomyEnd;
    // Table.
    TDecodeTables* tables;
    uint32_t clear, endCode;
    uint32_t nextFree, sizeLimit;
    uint32_t growAt; // nextFree at which the code size or the table's state changes
    uint32_t step;   // 0 once the table is full; its writes go to the spare slot

    uint32_t Take() {
        const uint32_t c = uint32_t(bits & mask);
        bits >>= codeSize;
        nbits -= codeSize;
        return c;
    }
    void Reset(int minCodeSize) {
        codeSize = uint32_t(minCodeSize) + 1;
        mask = (uint64_t(1) << codeSize) - 1;
        sizeLimit = 2 * clear;
        nextFree = clear + 2;
        step = 1;
        growAt = sizeLimit <= TableSize - 1 ? sizeLimit : TableSize;
    }
    void Grow() {
        if (nextFree >= sizeLimit && sizeLimit <= TableSize - 1) {
            sizeLimit *= 2;
            ++codeSize;
            mask = (uint64_t(1) << codeSize) - 1;
        }
        if (nextFree >= TableSize) step = 0;
        growAt = step == 0 ? UINT32_MAX : sizeLimit <= TableSize - 1 ? sizeLimit : TableSize;
    }
};

enum class TRunEnd {
    Short,   // input or room ran short; no code taken
    Unusual, // a code that needs more: clear code, end code, a code beyond the table
    Grow,    // the table reached a size at which the code size or its state changes
};

// Decodes codes of intact data while a word of input can be loaded and the output has room for
// any string, at one code size (a full table keeps its size until a clear code). Kept apart and
// free of calls, so that its state stays in registers.
template <uint32_t CodeSize, bool Full>
[[gnu::noinline]] TRunEnd DecodeIntactRun(TLZWState& st, uint32_t& unusualCode) {
    constexpr uint64_t Mask = (uint64_t(1) << CodeSize) - 1;
    const uint8_t* in = st.in;
    const uintptr_t wordEnd = st.wordEnd;
    uint64_t bits = st.bits;
    uint32_t nbits = st.nbits;
    uint8_t* const base = st.base;
    size_t pos = size_t(st.out - base);
    const size_t roomyEnd = size_t(st.roomyEnd - base);
    TDecodeTables* const t = st.tables;
    const uint32_t clear = st.clear, endCode = st.endCode, growAt = st.growAt;
    uint32_t nextFree = st.nextFree;
    TRunEnd result = TRunEnd::Short;
    while (pos < roomyEnd) {
        if (nbits < CodeSize) {
            if (reinterpret_cast<uintptr_t>(in) > wordEnd) break;
            bits |= Load64(in) << nbits;
            in += (63 - nbits) >> 3;
            nbits |= 56;
        }
        const uint32_t code = uint32_t(bits & Mask);
        bits >>= CodeSize;
        nbits -= CodeSize;
        uint32_t len;
        if (code < clear) {
            base[pos] = uint8_t(code);
            len = 1;
        } else if (Full || code < nextFree) {
            if (code <= endCode) {
                unusualCode = code;
                result = TRunEnd::Unusual;
                break;
            }
            len = t->length[code];
            CopyRun(base + pos, base + t->offset[code], len);
        } else if (code == nextFree) {
            // The code being defined: the previous string and its own first pixel.
            const uint8_t* src = base + t->offset[code];
            len = t->length[code];
            CopyRun(base + pos, src, len - 1);
            base[pos + len - 1] = src[0];
        } else {
            unusualCode = code;
            result = TRunEnd::Unusual;
            break;
        }
        if (!Full) {
            ++nextFree;
            t->offset[nextFree] = uint32_t(pos);
            t->length[nextFree] = uint16_t(len + 1);
            t->prefix[nextFree] = uint16_t(code);
            if (nextFree >= growAt) {
                pos += len;
                result = TRunEnd::Grow;
                break;
            }
        }
        pos += len;
    }
    st.in = in;
    st.bits = bits;
    st.nbits = nbits;
    st.out = base + pos;
    st.nextFree = nextFree;
    return result;
}

using TIntactRun = TRunEnd (*)(TLZWState&, uint32_t&);

template <uint32_t... Sizes>
constexpr std::array<TIntactRun, sizeof...(Sizes)> IntactRuns(std::integer_sequence<uint32_t, Sizes...>) {
    return {&DecodeIntactRun<Sizes + 1, false>...};
}

// By code size less one; a full table has its own.
constexpr auto IntactRunBySize = IntactRuns(std::make_integer_sequence<uint32_t, 12>());
constexpr TIntactRun IntactRunFullTable = &DecodeIntactRun<12, true>;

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
    uint8_t* const end = base + count;

    const int minCodeSize = ReadByte(stream);
    if (minCodeSize < 0) {
        if (fill) std::memset(base, fill, size_t(count));
        return 0;
    }
    if (minCodeSize > MaxMinCodeSize) FailGIF(gifmsg::InvalidData);

    auto input = std::make_unique<TCodeInput>(stream, warn);
    auto tables = std::make_unique_for_overwrite<TDecodeTables>();
    uint32_t* const offsets = tables->offset;
    uint16_t* const lengths = tables->length;
    uint16_t* const prefix = tables->prefix;
    uint8_t* const suffix = tables->suffix;

    TLZWState st{};
    st.in = input->buf;
    st.base = st.out = base;
    st.roomyEnd = count > int64_t(MaxStringLength) ? end - MaxStringLength : base;
    st.tables = tables.get();
    st.clear = 1u << minCodeSize;
    st.endCode = st.clear + 1;
    const uint32_t clear = st.clear, endCode = st.endCode, firstEntry = clear + 2;
    // While the table is built by intact data, the entry that the next code defines is written
    // ahead into slot nextFree: the last string plus one pixel, after the last code.
    uint32_t oldCode = 0, firstChar = 0; // for the classic table walk
    uint32_t code = 0;
    bool stoppedByEnd = false;

    // Makes codeSize bits ready; false when the data has no more.
    auto refill = [&](bool pixelsDue) -> bool {
        auto setWordEnd = [&] {
            const uint8_t* limit = input->WordLimit();
            st.wordEnd = limit - input->buf >= 8 ? reinterpret_cast<uintptr_t>(limit - 8) : 0;
        };
        if (reinterpret_cast<uintptr_t>(st.in) > st.wordEnd && input->MoreToRead()) {
            st.in = input->Gather(st.in);
            setWordEnd();
        }
        if (reinterpret_cast<uintptr_t>(st.in) <= st.wordEnd) {
            st.bits |= Load64(st.in) << st.nbits;
            st.in += (63 - st.nbits) >> 3;
            st.nbits |= 56;
            return true;
        }
        st.bits &= (uint64_t(1) << st.nbits) - 1;
        while (st.nbits < st.codeSize) {
            if (st.in == input->shortBlock) {
                warn(gifmsg::PrematureEnd);
                input->shortBlock = nullptr;
            }
            if (st.in < input->dataEnd) {
                st.bits |= uint64_t(*st.in++) << st.nbits;
                st.nbits += 8;
            } else if (input->MoreToRead()) {
                st.in = input->Gather(st.in);
            } else {
                if (input->exhausted && (st.nbits == 0 || pixelsDue)) warn(gifmsg::BitBufferUnderrun);
                return false;
            }
        }
        setWordEnd();
        return true;
    };

    // The strings of the table so far as prefix and suffix, for the classic table walk.
    auto buildClassicTable = [&] {
        for (uint32_t c = 0; c < TableSize + 1; ++c) {
            if (c >= firstEntry && c < st.nextFree) {
                suffix[c] = base[size_t(offsets[c]) + lengths[c] - 1];
            } else {
                prefix[c] = 0;
                suffix[c] = c < clear ? uint8_t(c) : 0;
            }
        }
    };

    // One code of intact data near the frame's end, where a string may not fit: true when the
    // code needs more (clear, end, a code beyond the table) or the frame is full.
    auto lastCodes = [&]() -> bool {
        uint8_t* const out = st.out;
        const size_t room = size_t(end - out);
        uint64_t len;
        if (code < clear) {
            *out = uint8_t(code);
            len = 1;
        } else if (code < st.nextFree) {
            if (code <= endCode) return true;
            len = lengths[code];
            std::memcpy(out, base + offsets[code], std::min<size_t>(len, room));
        } else if (code == st.nextFree) {
            const uint8_t* src = base + offsets[code];
            len = lengths[code];
            std::memcpy(out, src, std::min<size_t>(len - 1, room));
            if (len <= room) out[len - 1] = src[0];
        } else {
            return true;
        }
        st.nextFree += st.step;
        if (st.nextFree >= st.growAt) st.Grow();
        offsets[st.nextFree] = uint32_t(out - base);
        lengths[st.nextFree] = uint16_t(len + 1);
        prefix[st.nextFree] = uint16_t(code);
        if (len >= room) {
            st.out = end;
            return true;
        }
        st.out += len;
        return false;
    };

    if (count == 0) goto complete;
    code = clear; // the stream is read as if it began with a clear code

clearCode:
    st.Reset(minCodeSize);
    do {
        if (st.nbits < st.codeSize && !refill(true)) goto stopped;
        code = st.Take();
    } while (code == clear);
    if (code == endCode) {
        stoppedByEnd = true;
        goto stopped;
    }
    // Whatever else follows a clear code is one pixel, even a code the table lacks.
    *st.out = uint8_t(code);
    offsets[st.nextFree] = uint32_t(st.out - base);
    lengths[st.nextFree] = 2;
    prefix[st.nextFree] = uint16_t(code);
    ++st.out;
    if (st.out == end) goto complete;
    if (code >= clear) {
        oldCode = firstChar = code;
        buildClassicTable();
        goto classic;
    }

    for (;;) {
        if (st.out < st.roomyEnd) {
            const TRunEnd e = (st.step == 0 ? IntactRunFullTable : IntactRunBySize[st.codeSize - 1])(st, code);
            if (e == TRunEnd::Unusual) goto unusual;
            if (e == TRunEnd::Grow) {
                st.Grow();
                continue;
            }
        }
        // The run stopped for want of a whole word of input or of room for any string.
        if (st.nbits < st.codeSize && !refill(true)) goto stopped;
        code = st.Take();
        if (st.out < st.roomyEnd) {
            if (lastCodes()) goto unusual; // room enough: lastCodes only adds the checks
        } else {
            while (!lastCodes()) {
                if (st.nbits < st.codeSize && !refill(true)) goto stopped;
                code = st.Take();
            }
            goto unusual;
        }
    }
unusual:
    if (st.out == end) goto complete;
    if (code == clear) goto clearCode;
    if (code == endCode) {
        stoppedByEnd = true;
        goto stopped;
    }
    // A code beyond the table: from here to the next clear code the table is walked.
    oldCode = prefix[st.nextFree];
    firstChar = base[offsets[st.nextFree]];
    buildClassicTable();
    goto classicCode;

classic:
    for (;;) {
        if (st.nbits < st.codeSize && !refill(true)) goto stopped;
        code = st.Take();
    classicCode:
        if (code == clear) goto clearCode;
        if (code == endCode) {
            stoppedByEnd = true;
            goto stopped;
        }
        uint8_t* sp = tables->stack;
        const uint32_t incoming = code;
        if (code >= st.nextFree) {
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
        prefix[st.nextFree] = uint16_t(oldCode);
        suffix[st.nextFree] = uint8_t(firstChar);
        st.nextFree += st.step;
        if (st.nextFree >= st.growAt) st.Grow();
        oldCode = incoming;
        while (sp != tables->stack && st.out != end) *st.out++ = *--sp;
        if (st.out == end) goto complete;
    }

complete:
    // One more code: normally the end code. Either way the rest of the data is skipped.
    if (count == 0 || st.nbits >= st.codeSize || refill(false)) {
        if (!input->exhausted) SkipSubBlocks(stream);
    }
    goto done;

stopped:
    if (stoppedByEnd && !input->exhausted) SkipSubBlocks(stream);

done:
    uint8_t* const out = st.out;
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

} // namespace zapic
