#pragma once
// A packed device-independent bitmap, the form in which a scanner's page is handed out: a
// BITMAPINFOHEADER, the colour table, then the pixel rows bottom-up, each padded to 4 bytes,
// all in one block.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap.h"

namespace zapic {

struct TPackedDib {
    std::vector<uint8_t> Bytes;
};

constexpr int kDibInfoHeaderSize = 40;

// A w x h block at 1 bit (white for 0, black for 1, as line-art scanners send it), 8 bits
// (a grey colour table) or 24 bits; pixels are zero. Raises EOutOfResources beyond the limits.
TPackedDib MakePackedDib(int width, int height, int bits);

// The header's fields; 0 for a block too short to hold a header.
int32_t PackedDibWidth(std::span<const uint8_t> dib);
int32_t PackedDibHeight(std::span<const uint8_t> dib);
int PackedDibBits(std::span<const uint8_t> dib);

// Row y counted from the top, in a block made by MakePackedDib.
uint8_t* PackedDibRow(TPackedDib& dib, int y);

// The picture of a packed DIB (either header), checked as a BMP file is: damage raises
// EInvalidGraphic, sizes beyond the limits EOutOfResources or EInvalidGraphic.
TBitmap PackedDibToBitmap(std::span<const uint8_t> dib);

} // namespace zapic
