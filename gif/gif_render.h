#pragma once
// Helpers of frame rendering that tests and tools reach directly: the platform's MulDiv and
// the transparency mask's row layout.
#include <cstdint>
#include <memory>
#include <vector>

namespace zapic {

class TBitmap;

// a * b / c in 64 bits, rounded to the nearest integer (halves away from zero); -1 for c = 0.
int MulDiv(int a, int b, int c);

// One bit per pixel, 1 = transparent, leftmost pixel in the most significant bit; rows of whole
// 16-bit words, as monochrome bitmaps are created from.
class TTransparencyMaskBuilder {
public:
    // Raises EOutOfResources when the mask would pass the bitmap limits.
    TTransparencyMaskBuilder(int width, int height);

    static int RowBytesFor(int width) { return ((width + 15) / 16) * 2; }
    int RowBytes() const { return rowBytes_; }
    // Sets the bits of the row's pixels whose index is `transparent`; true when any was set.
    bool MarkRow(int row, const uint8_t* indices, uint8_t transparent);
    bool AnyMarked() const { return anyMarked_; }
    const uint8_t* Row(int row) const { return bits_.data() + size_t(row) * size_t(rowBytes_); }
    // The mask as a pf1bit bitmap of the frame's size.
    std::unique_ptr<TBitmap> MakeBitmap() const;

private:
    int width_, height_, rowBytes_;
    bool anyMarked_ = false;
    std::vector<uint8_t> bits_;
};

} // namespace zapic
