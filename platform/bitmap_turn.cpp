#include "platform/bitmap_turn.h"

#include <cstring>

#include "platform/bitmap.h"

namespace zapic {

TBitmap TurnBitmap(const TBitmap& source, int quarterTurns, bool mirrored) {
    const TBitmap* pixels = &source;
    TBitmap converted;
    if (source.PixelFormat() != TPixelFormat::pf24bit) {
        converted.Assign(source);
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        pixels = &converted;
    }
    const int w = pixels->Width(), h = pixels->Height();
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const bool across = turns % 2 == 1;
    TBitmap result(across ? h : w, across ? w : h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = pixels->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            int tx = mirrored ? w - 1 - x : x, ty = y;
            switch (turns) {
            case 1: { const int nx = h - 1 - ty; ty = tx; tx = nx; break; }
            case 2: tx = w - 1 - tx; ty = h - 1 - ty; break;
            case 3: { const int nx = ty; ty = w - 1 - tx; tx = nx; break; }
            default: break;
            }
            std::memcpy(result.ScanLine(ty) + 3 * tx, in + 3 * x, 3);
        }
    }
    return result;
}

} // namespace zapic
