/*
 * Implements the rounding MulDiv and the transparency-mask builder. The builder keeps a zeroed
 * buffer of RowBytes per row; MarkRow sets bits one row at a time, and MakeBitmap copies each row
 * into the scan lines of a new pf1bit bitmap.
 */
#include <cstring>

#include "gif/gif_render.h"
#include "platform/bitmap.h"

namespace zapic {

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t product = int64_t(a) * b;
    const int64_t half = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Rounding is done on magnitudes, which puts halves away from zero: MulDiv(7, 1, 2) gives (7 +
    // 1) / 2 = 4, and MulDiv(-7, 1, 2) gives -4.
    const int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -int64_t(c) : int64_t(c));
    return int(negative ? -magnitude : magnitude);
}

TTransparencyMaskBuilder::TTransparencyMaskBuilder(int width, int height)
    : width_(width), height_(height), rowBytes_(RowBytesFor(width)) {
    CheckBitmapSize(width, height, 1);
    bits_.assign(size_t(rowBytes_) * size_t(height), 0);
}

bool TTransparencyMaskBuilder::MarkRow(int row, const uint8_t* indices, uint8_t transparent) {
    // Most rows hold no transparent pixel at all; memchr finds that out fast.
    const uint8_t* first = static_cast<const uint8_t*>(std::memchr(indices, transparent, size_t(width_)));
    if (!first) return false;
    uint8_t* out = bits_.data() + size_t(row) * size_t(rowBytes_);
    for (int x = int(first - indices); x < width_; ++x)
        if (indices[x] == transparent) out[x >> 3] |= uint8_t(0x80u >> (x & 7));
    anyMarked_ = true;
    return true;
}

std::unique_ptr<TBitmap> TTransparencyMaskBuilder::MakeBitmap() const {
    auto mask = std::make_unique<TBitmap>(width_, height_, TPixelFormat::pf1bit);
    for (int r = 0; r < height_; ++r) std::memcpy(mask->ScanLine(r), Row(r), size_t(rowBytes_));
    return mask;
}

} // namespace zapic
