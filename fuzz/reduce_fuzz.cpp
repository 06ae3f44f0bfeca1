// Colour reduction over arbitrary pictures, palettes and method numbers (in range or not):
// the ditherers' error rows, the octree and the DIB writer must stay within their memory.
// Layout: width, height, method, dither, bits, palette entry count, then palette entries
// (red, green, blue) and pixels (blue, green, red), repeated as far as the input lasts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/reduce.h"
#include "platform/exceptions.h"

using namespace zapic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const auto method = TColorReduction(data[2] % 12);
    const auto dither = TDitherMode(data[3] % 9);
    const int bits = int(data[4] % 11) - 1;
    const int entries = data[5];
    data += 6, size -= 6;
    auto byte = [&, i = size_t(0)]() mutable -> uint8_t { return size ? data[i++ % size] : 0; };

    std::vector<TPaletteEntry> colors;
    for (int i = 0; i < entries; ++i) colors.push_back({byte(), byte(), byte(), 0});
    TPalette palette(colors);
    TBitmap source(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = source.ScanLine(y);
        for (int x = 0; x < 3 * width; ++x) row[x] = byte();
    }
    try {
        auto result = ReduceBitmap(source, method, dither, bits, &palette);
        if (!result->Empty() && (result->Width() != width || result->Height() != height)) __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
