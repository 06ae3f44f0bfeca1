/*
 * Composes animation frames on a 32-bit straight-alpha canvas, each function walking the rows of
 * one rectangle at 4 bytes a pixel. The area must lie within the canvas; DrawFrameOnCanvas reads
 * the frame from its own row 0.
 */
#include "platform/frame_compose.h"

#include <cstring>

namespace zapic {

namespace {

// Division by 255, rounded to nearest: 32640 + 127 over 255 gives 128.
inline uint32_t Div255(uint32_t x) { return (x + 127) / 255; }

} // namespace

void DrawFrameOnCanvas(TBitmap& canvas, const TBitmap& frame, const TRect& area, bool blend) {
    const int w = area.Width();
    for (int y = 0; y < area.Height(); ++y) {
        const uint8_t* s = frame.ScanLine(y);
        uint8_t* d = canvas.ScanLine(area.Top + y) + size_t(area.Left) * 4;
        if (!blend) {
            std::memcpy(d, s, size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const uint32_t sa = s[3];
            if (sa == 255) {
                std::memcpy(d, s, 4);
            } else if (sa != 0) {
                const uint32_t da = d[3];
                // Straight alpha: out = src * sa + dst * da * (1 - sa), over the result's alpha.
                const uint32_t dw = Div255(da * (255 - sa));
                const uint32_t oa = sa + dw;
                // oa is at least sa, so it is never zero here. A source alpha of 0 leaves the
                // destination pixel untouched.
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * sa + d[c] * dw + oa / 2) / oa);
                d[3] = uint8_t(oa);
            }
        }
    }
}

void ClearCanvasArea(TBitmap& canvas, const TRect& area) {
    for (int y = area.Top; y < area.Bottom; ++y)
        std::memset(canvas.ScanLine(y) + size_t(area.Left) * 4, 0, size_t(area.Width()) * 4);
}

void CopyCanvasArea(TBitmap& canvas, const TBitmap& from, const TRect& area) {
    for (int y = area.Top; y < area.Bottom; ++y)
        std::memcpy(canvas.ScanLine(y) + size_t(area.Left) * 4, from.ScanLine(y) + size_t(area.Left) * 4,
                    size_t(area.Width()) * 4);
}

} // namespace zapic
