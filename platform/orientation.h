#pragma once
// EXIF orientation: reading the tag from the TIFF structure that EXIF blocks carry, and turning
// a decoded bitmap upright. After ApplyOrientation the bitmap's size is the upright size.
#include <cstddef>
#include <cstdint>

namespace zapic {

class TBitmap;

// Reads IFD0 of a TIFF structure ("II*\0" or "MM\0*"), bounds-checked against `size`.
class TExifReader {
public:
    // `data` may start with "Exif\0\0" (JPEG APP1, some WebP and PNG writers) or with the TIFF
    // header itself (PNG eXIf, WebP EXIF). Unreadable data leaves the reader invalid.
    TExifReader(const uint8_t* data, size_t size);
    bool Valid() const { return tiff_ != nullptr; }
    // The first value of a SHORT or LONG tag of IFD0, or `fallback` when there is none.
    uint32_t Integer(uint16_t tag, uint32_t fallback) const;

private:
    uint32_t Read(size_t offset, int bytes) const;

    const uint8_t* tiff_ = nullptr;
    size_t size_ = 0;
    bool bigEndian_ = false;
    size_t ifd_ = 0;
};

// The orientation tag 1..8 of an EXIF block; 1 when absent, unreadable or out of range.
int ExifOrientation(const uint8_t* data, size_t size);

// Whether the orientation swaps width and height (5..8).
constexpr bool OrientationSwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns the stored pixels upright for an EXIF orientation: 2 mirror, 3 rotate 180, 4 flip,
// 5 transpose, 6 rotate 90 clockwise, 7 transverse, 8 rotate 90 counter-clockwise; 1 and
// values out of range leave the bitmap alone. Indexed bitmaps below 8 bits become pf8bit.
void ApplyOrientation(TBitmap& bitmap, int orientation);
// The same into a new bitmap, leaving `source` as it is.
TBitmap Oriented(const TBitmap& source, int orientation);

} // namespace zapic
