/*
 * Reads the orientation tag from IFD0 of an EXIF/TIFF block and turns bitmaps upright. Each
 * destination pixel is copied from the source pixel that a per-orientation mapping names. The
 * constructor checks the header once, and Integer then walks IFD0's 12-byte entries.
 */
#include "platform/orientation.h"

#include <cstring>
#include <vector>

#include "platform/bitmap.h"

namespace zapic {

TExifReader::TExifReader(const uint8_t* data, size_t size) {
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) data += 6, size -= 6;
    if (size < 8) return;
    if (data[0] == 'I' && data[1] == 'I') bigEndian_ = false;
    else if (data[0] == 'M' && data[1] == 'M') bigEndian_ = true;
    else return;
    tiff_ = data;
    size_ = size;
    uint32_t ifd = Read(4, 4);
    // 42 is the TIFF magic number. Since size is at least 8 here, size - 2 cannot wrap, and it
    // leaves room for IFD0's 2-byte entry count. A failed check clears tiff_.
    if (Read(2, 2) != 42 || ifd < 8 || ifd > size - 2) {
        tiff_ = nullptr;
        return;
    }
    ifd_ = ifd;
}

uint32_t TExifReader::Read(size_t offset, int bytes) const {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        uint32_t byte = tiff_[offset + size_t(i)];
        // MM puts the first byte highest. For example, the bytes 00 2A read as 2 bytes give 42.
        v |= bigEndian_ ? byte << (8 * (bytes - 1 - i)) : byte << (8 * i);
    }
    return v;
}

uint32_t TExifReader::Integer(uint16_t tag, uint32_t fallback) const {
    if (!tiff_) return fallback;
    uint32_t count = Read(ifd_, 2);
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = ifd_ + 2 + size_t(i) * 12;
        // An entry that would end past the data stops the search, so an overlarge count reads no
        // further.
        if (entry + 12 > size_) break;
        if (Read(entry, 2) != tag) continue;
        uint32_t type = Read(entry + 2, 2), values = Read(entry + 4, 4);
        if (values == 0) return fallback;
        // Values of up to four bytes sit in the entry itself.
        if (type == 3) return Read(entry + 8, 2);
        if (type == 4) return Read(entry + 8, 4);
        return fallback;
    }
    return fallback;
}

int ExifOrientation(const uint8_t* data, size_t size) {
    if (!data) return 1;
    uint32_t value = TExifReader(data, size).Integer(0x0112, 1);
    return value >= 1 && value <= 8 ? int(value) : 1;
}

namespace {

// Copies pixels of `bytes` bytes each: destination (x, y) takes source (sx, sy) as `map` says.
template <int Bytes, typename Map>
void Remap(const TBitmap& source, TBitmap& target, Map map) {
    const int width = target.Width(), height = target.Height();
    std::vector<const uint8_t*> rows(size_t(source.Height()));
    for (int y = 0; y < source.Height(); ++y) rows[size_t(y)] = source.ScanLine(y);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = target.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            auto [sx, sy] = map(x, y);
            std::memcpy(out + size_t(x) * Bytes, rows[size_t(sy)] + size_t(sx) * Bytes, Bytes);
        }
    }
}

template <int Bytes>
void RemapFor(int orientation, const TBitmap& s, TBitmap& t) {
    const int w = s.Width(), h = s.Height();
    struct P {
        int x, y;
    };
    switch (orientation) {
    case 2: Remap<Bytes>(s, t, [=](int x, int y) { return P{w - 1 - x, y}; }); break;
    case 3: Remap<Bytes>(s, t, [=](int x, int y) { return P{w - 1 - x, h - 1 - y}; }); break;
    case 4: Remap<Bytes>(s, t, [=](int x, int y) { return P{x, h - 1 - y}; }); break;
    case 5: Remap<Bytes>(s, t, [=](int x, int y) { return P{y, x}; }); break;
    // Here the destination is h wide. For a source with w=4 and h=3, destination (0,0) takes
    // source (0,2): the bottom-left corner moves to the top-left, which is a clockwise turn.
    case 6: Remap<Bytes>(s, t, [=](int x, int y) { return P{y, h - 1 - x}; }); break;
    case 7: Remap<Bytes>(s, t, [=](int x, int y) { return P{w - 1 - y, h - 1 - x}; }); break;
    case 8: Remap<Bytes>(s, t, [=](int x, int y) { return P{w - 1 - y, x}; }); break;
    default: break;
    }
}

} // namespace

TBitmap Oriented(const TBitmap& source, int orientation) {
    if (orientation < 2 || orientation > 8 || source.Empty()) return source;
    const TBitmap* pixels = &source;
    TBitmap widened;
    // These formats pack several pixels into each byte, which Remap's whole-byte copies cannot
    // address.
    if (source.PixelFormat() == TPixelFormat::pf1bit || source.PixelFormat() == TPixelFormat::pf4bit) {
        widened = source;
        widened.SetPixelFormat(TPixelFormat::pf8bit);
        pixels = &widened;
    }
    const bool swap = OrientationSwapsAxes(orientation);
    TBitmap upright(swap ? pixels->Height() : pixels->Width(), swap ? pixels->Width() : pixels->Height(),
                    pixels->PixelFormat());
    // The colour table, alpha format and transparency carry over, so indexed and alpha pictures
    // keep their look.
    upright.SetColorTable(pixels->ColorTable());
    upright.SetAlphaFormat(pixels->AlphaFormat());
    upright.SetTransparent(pixels->Transparent());
    switch (BitsPerPixel(pixels->PixelFormat())) {
    case 8: RemapFor<1>(orientation, *pixels, upright); break;
    case 16: RemapFor<2>(orientation, *pixels, upright); break;
    case 24: RemapFor<3>(orientation, *pixels, upright); break;
    // Any other format is copied as 4 bytes per pixel.
    default: RemapFor<4>(orientation, *pixels, upright); break;
    }
    return upright;
}

void ApplyOrientation(TBitmap& bitmap, int orientation) {
    if (orientation < 2 || orientation > 8 || bitmap.Empty()) return;
    bitmap = Oriented(bitmap, orientation);
}

} // namespace zapic
