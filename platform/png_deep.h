#pragma once
// PNG's colour chunks of its third edition, read by walking the chunks before the pixels
// (libpng 1.6.39 knows none of them): cICP (H.273 code points, over any iCCP), cLLi (content
// light level) and mDCv (mastering display). And the 16-bit reading of a PNG whose colours need
// converting: high-dynamic-range ones tone-mapped, others converted by their profile at 16 bits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <png.h>

namespace zapic {

class TBitmap;

struct TPNGColourChunks {
    // A chunk before the pixels claims more bytes than the file has left: libpng would allocate
    // what it claims (up to 2 GiB) before finding the file too short.
    bool cutShort = false;
    bool cicp = false;
    int primaries = 2, transfer = 2;
    bool fullRange = true;
    double peakNits = 0; // cLLi's MaxCLL, else mDCv's peak
};

TPNGColourChunks ReadPNGColourChunks(const uint8_t* data, size_t size);

class TDeepRGBConverter;

// After png_read_info: sets libpng's transforms for 16-bit RGB(A) rows and reads the pixels into
// `out` (sized and formatted by the caller) through TDeepRGBConverter. Errors go through libpng's
// error handler, which leaves by longjmp past every destructor on the way: everything the
// reading allocates is kept in this object, which the caller keeps on the heap.
class TDeepPNGReader {
public:
    TDeepPNGReader();
    ~TDeepPNGReader();
    void Read(png_structp png, png_infop info, const TPNGColourChunks& chunks, const std::vector<uint8_t>& icc,
              TBitmap& out);

private:
    std::unique_ptr<TDeepRGBConverter> converter_;
    std::vector<uint16_t> rows_;
    std::vector<png_bytep> pointers_;
};

} // namespace zapic
