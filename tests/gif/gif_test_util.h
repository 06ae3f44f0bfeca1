#pragma once
// Building GIF bytes in tests: blocks by hand, LZW code streams code by code, and whole files
// through giflib's encoder.
#include <gif_lib.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/stream.h"

namespace zapic::test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& b, std::initializer_list<int> values) {
    for (int v : values) b.push_back(uint8_t(v));
}
inline void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void AppendWord(Bytes& b, int v) { Append(b, {v & 0xFF, (v >> 8) & 0xFF}); }

// "GIF89a", a screen of w x h with a global table of 2^(bits) grey entries (none for bits 0).
inline Bytes Header(int w, int h, int bits = 2, const std::string& signature = "GIF89a") {
    Bytes b;
    Append(b, signature);
    AppendWord(b, w);
    AppendWord(b, h);
    Append(b, {bits ? 0x80 | (bits - 1) : 0, 0, 0});
    for (int i = 0; i < (bits ? 1 << bits : 0); ++i) Append(b, {i, i, i});
    return b;
}

inline Bytes Descriptor(int left, int top, int w, int h, int packed = 0) {
    Bytes b{0x2C};
    AppendWord(b, left);
    AppendWord(b, top);
    AppendWord(b, w);
    AppendWord(b, h);
    b.push_back(uint8_t(packed));
    return b;
}

inline Bytes GraphicControl(int packed, int delay, int transparentIndex) {
    Bytes b{0x21, 0xF9, 4, uint8_t(packed)};
    AppendWord(b, delay);
    Append(b, {transparentIndex, 0});
    return b;
}

// Data in sub-blocks of at most `piece` bytes, with the zero-length terminator.
inline Bytes SubBlocks(const Bytes& data, size_t piece = 255, bool terminate = true) {
    Bytes b;
    for (size_t i = 0; i < data.size(); i += piece) {
        size_t n = std::min(piece, data.size() - i);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    if (terminate) b.push_back(0);
    return b;
}

// Packs codes least significant bit first, each with the width given beside it.
class CodePacker {
public:
    CodePacker& Put(int code, int bits) {
        acc_ |= uint64_t(code) << n_;
        n_ += bits;
        while (n_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            n_ -= 8;
        }
        return *this;
    }
    Bytes Finish() {
        if (n_ > 0) out_.push_back(uint8_t(acc_));
        acc_ = 0;
        n_ = 0;
        return out_;
    }

private:
    Bytes out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// Image data: minimum code size, then the packed codes in sub-blocks.
inline Bytes ImageData(int minCodeSize, const Bytes& packed, size_t piece = 255) {
    Bytes b{uint8_t(minCodeSize)};
    Append(b, SubBlocks(packed, piece));
    return b;
}

struct LoadResult {
    std::vector<std::string> warnings;
    std::string error; // empty when the load succeeded
};

inline LoadResult Load(TGIFImage& image, const Bytes& bytes) {
    LoadResult r;
    image.OnWarningReport = [&r](TPersistent*, int, const std::string& m) { r.warnings.push_back(m); };
    TMemoryStream stream(bytes);
    try {
        image.LoadFromStream(stream);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    image.OnWarningReport = nullptr;
    return r;
}

// A GIF made by giflib: one frame per pixel buffer, all of the screen's size, with a global
// table of 2^bits entries.
inline Bytes GiflibEncode(int w, int h, int bits, const std::vector<Bytes>& frames, bool interlaced = false) {
    struct Sink {
        Bytes bytes;
    } sink;
    auto write = [](GifFileType* gif, const GifByteType* data, int n) -> int {
        auto* s = static_cast<Sink*>(gif->UserData);
        s->bytes.insert(s->bytes.end(), data, data + n);
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, write, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    std::vector<GifColorType> colors(size_t(1) << bits);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = GifColorType{uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29)};
    ColorMapObject* map = GifMakeMapObject(1 << bits, colors.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, bits, 0, map);
    for (const Bytes& pixels : frames) {
        EGifPutImageDesc(gif, 0, 0, w, h, interlaced, nullptr);
        if (!interlaced) {
            for (int y = 0; y < h; ++y) EGifPutLine(gif, const_cast<GifPixelType*>(&pixels[size_t(y) * w]), w);
        } else {
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < h; y += step[p])
                    EGifPutLine(gif, const_cast<GifPixelType*>(&pixels[size_t(y) * w]), w);
        }
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return sink.bytes;
}

// Pixels of every frame as giflib decodes them (DGifSlurp puts interlaced rows in natural order).
inline std::vector<Bytes> GiflibDecode(const Bytes& file) {
    struct Source {
        const Bytes* bytes;
        size_t pos = 0;
    } src{&file};
    auto read = [](GifFileType* gif, GifByteType* data, int n) -> int {
        auto* s = static_cast<Source*>(gif->UserData);
        int k = int(std::min<size_t>(size_t(n), s->bytes->size() - s->pos));
        std::copy_n(s->bytes->data() + s->pos, k, data);
        s->pos += size_t(k);
        return k;
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&src, read, &error);
    if (!gif) throw std::runtime_error("DGifOpen failed");
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("DGifSlurp failed");
    }
    std::vector<Bytes> frames;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        Bytes px(im.RasterBits, im.RasterBits + size_t(im.ImageDesc.Width) * im.ImageDesc.Height);
        frames.push_back(std::move(px));
    }
    DGifCloseFile(gif, &error);
    return frames;
}

// Re-cuts every image's data sub-blocks of a well-formed GIF into pieces of the given sizes
// (cycled), keeping every other byte as it is.
inline Bytes ReblockImageData(const Bytes& file, const std::vector<size_t>& pieces) {
    size_t p = 13;
    Bytes out(file.begin(), file.begin() + 13);
    auto table = [&](uint8_t packed) {
        size_t n = (packed & 0x80) ? size_t(3) << ((packed & 7) + 1) : 0;
        out.insert(out.end(), file.begin() + long(p), file.begin() + long(p + n));
        p += n;
    };
    auto readBlocks = [&](Bytes& data) {
        while (file.at(p) != 0) {
            size_t n = file[p];
            data.insert(data.end(), file.begin() + long(p + 1), file.begin() + long(p + 1 + n));
            p += n + 1;
        }
        ++p;
    };
    table(file[10]);
    size_t next = 0;
    while (p < file.size()) {
        uint8_t b = file[p];
        if (b == 0x3B) {
            out.push_back(b);
            break;
        }
        if (b == 0x21) {
            out.insert(out.end(), file.begin() + long(p), file.begin() + long(p + 2));
            p += 2;
            Bytes data;
            size_t start = p;
            readBlocks(data);
            out.insert(out.end(), file.begin() + long(start), file.begin() + long(p));
            continue;
        }
        out.insert(out.end(), file.begin() + long(p), file.begin() + long(p + 10));
        uint8_t packed = file[p + 9];
        p += 10;
        table(packed);
        out.push_back(file[p++]); // minimum code size
        Bytes data;
        readBlocks(data);
        for (size_t i = 0; i < data.size();) {
            size_t n = std::min(pieces[next++ % pieces.size()], data.size() - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
            i += n;
        }
        out.push_back(0);
    }
    return out;
}

} // namespace zapic::test
