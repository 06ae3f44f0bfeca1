// SVG reader: librsvg's parse, our own-size rules, and renderings at small sizes, whole and
// in part, drawn over a canvas.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/svg_image.h"

using namespace zapic;

// Text brings in fontconfig, which fills a process-wide font cache on first use and keeps it;
// that is no leak of ours. It is filled once before the first input, and named here so that a
// later input that extends it is not reported either.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                             "<text y=\"15\" font-family=\"sans-serif\">Aa</text>"
                             "<text y=\"15\" font-family=\"serif\" font-weight=\"bold\">Bb</text></svg>";
    TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
    TSVGImage svg;
    svg.LoadFromStream(in);
    svg.Bitmap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    TSVGImage svg;
    try {
        svg.LoadFromStream(in);
        // Renderings kept small so that each input stays fast; the own size may be large.
        const int w = 1 + int(size % 61), h = 1 + int(size % 37);
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        svg.RenderPart(w * 3, h * 2, Rect(w, h / 2, 2 * w, h / 2 + h), pixels.data(), w * 4);
        TBitmap target(w, h, size & 1 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
        svg.Draw(target.Canvas(), Rect(-3, -2, w + 5, h + 1));
    } catch (const Exception&) {
    }
    return 0;
}
