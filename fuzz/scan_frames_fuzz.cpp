// Scanner pages: frame parameters and bytes as a device might send them, assembled into a packed
// DIB, which is then read back and drawn. The assembler is compiled in here because the fuzz
// build has no window library, where the rest of the scanner code lives.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "scan/dib_assembler.h"
#include "scan/dib_assembler.cpp"
#include "scan/packed_dib.cpp"

using namespace zapic;

namespace {
// Sizes are kept small so that each run is quick; the limits themselves are tested elsewhere.
int32_t Take(const uint8_t*& p, const uint8_t* end, int32_t low, int32_t high) {
    uint16_t raw = 0;
    if (end - p >= 2) {
        std::memcpy(&raw, p, 2);
        p += 2;
    }
    return low + int32_t(raw % uint32_t(high - low + 1));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    TDibAssembler assembler;
    try {
        const int frames = Take(p, end, 1, 3);
        for (int f = 0; f < frames; ++f) {
            SANE_Parameters params{};
            // Formats beyond the enumeration too, set as the number a device sends.
            const int format = Take(p, end, 0, 20);
            std::memcpy(&params.format, &format, sizeof format);
            params.last_frame = Take(p, end, 0, 1);
            params.depth = Take(p, end, 0, 17);
            params.pixels_per_line = Take(p, end, -2, 300);
            params.lines = Take(p, end, -2, 300);
            params.bytes_per_line = Take(p, end, -2, 2000);
            const int32_t length = Take(p, end, 0, 30000);
            assembler.BeginFrame(params);
            const size_t n = std::min<size_t>(size_t(length), size_t(end - p));
            // Portions of varying size, as sane_read returns them.
            size_t done = 0, step = 1;
            while (done < n) {
                const size_t take = std::min(step, n - done);
                assembler.Add(p + done, take);
                done += take;
                step = step * 3 + 1;
            }
            p += n;
            assembler.EndFrame();
            if (params.last_frame || assembler.PageComplete()) break;
        }
        TPackedDib page = assembler.TakePage();
        TBitmap picture = PackedDibToBitmap(page.Bytes);
        TBitmap target(16, 16, TPixelFormat::pf24bit);
        target.Canvas().StretchCopy(Rect(0, 0, 16, 16), picture, Rect(0, 0, picture.Width(), picture.Height()));
    } catch (const Exception&) {
    }
    return 0;
}
