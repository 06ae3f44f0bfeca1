/*
 * Decodes a GIF from memory with giflib, replays its frames onto one 32-bit screen buffer and
 * returns the distinct screens in order, each with its held time. Written supplies the bytes a
 * TGIFImage saves, so a test can chain it with PlaybackOf to check what the writer's output shows.
 * PlaybackOf reads through a callback over a cursor into the vector and loads every frame at once.
 * It then draws each frame, records or merges the screen, and applies the frame's disposal before
 * drawing the next. A failed open or load, or a drawn index outside the colour table, throws
 * std::runtime_error.
 */
#pragma once
// What an animated GIF shows over time, found by giflib (not by the codec under test): every
// frame composed onto the screen by its disposal, each screen held for the time the player
// keeps it (gif/frame_delay.h), screens that follow each other unchanged joined into one.
#include <gif_lib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "gif/frame_delay.h"
#include "gif/gif_image.h"
#include "platform/stream.h"

namespace zapic::test {

struct TShownScreen {
    std::vector<uint32_t> Pixels;  // 0xFFRRGGBB drawn, 0 where nothing shows
    // Sum of PlayedDelay over every frame merged into this screen.
    int Hundredths = 0;
    // Equality compares both the pixels and the held time.
    bool operator==(const TShownScreen&) const = default;
};

struct TPlayback {
    int Width = 0, Height = 0;
    std::vector<TShownScreen> Screens;
};

inline TPlayback PlaybackOf(const std::vector<uint8_t>& file) {
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t pos = 0;
    } src{&file};
    // Copies at most what is left of the vector, so near the end it returns a short count rather
    // than reading past it. For example, a 10-byte file at pos 8 asked for 4 gives 2.
    auto read = [](GifFileType* gif, GifByteType* data, int n) -> int {
        auto* s = static_cast<Source*>(gif->UserData);
        const size_t k = std::min<size_t>(size_t(n), s->bytes->size() - s->pos);
        std::copy_n(s->bytes->data() + s->pos, k, data);
        s->pos += k;
        return int(k);
    };
    int error = 0;
    // UserData points at src on this stack frame, which outlives every read because the handle is
    // closed before returning.
    GifFileType* gif = DGifOpen(&src, read, &error);
    if (!gif) throw std::runtime_error("DGifOpen failed");
    // The handle is closed before throwing, so a failed load does not leave it open.
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("DGifSlurp failed");
    }
    TPlayback p;
    p.Width = gif->SWidth;
    p.Height = gif->SHeight;
    // Every pixel starts at 0, which means nothing is shown there.
    std::vector<uint32_t> screen(size_t(p.Width) * p.Height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        // These defaults stand when frame i has no control extension: no disposal, no delay and no
        // transparent index. The call overwrites them when one is present.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // A local colour map wins over the global one. Either may be null, but a null map is only
        // a failure for a pixel that is actually drawn.
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        // Snapshot of the screen before drawing, restored after recording when the disposal is
        // DISPOSE_PREVIOUS.
        const std::vector<uint32_t> before = screen;
        const GifImageDesc& d = im.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int v = im.RasterBits[size_t(y) * d.Width + x];
                // A transparent index leaves whatever earlier frames drew at that spot.
                if (v == gcb.TransparentColor) continue;
                const int sx = d.Left + x, sy = d.Top + y;
                // Frame pixels past the right or bottom edge of the logical screen are clipped.
                if (sx >= p.Width || sy >= p.Height) continue;
                // The map is checked only after clipping and transparency, so hidden pixels never
                // throw.
                if (!map || v >= map->ColorCount) throw std::runtime_error("index beyond the colour table");
                const GifColorType c = map->Colors[v];
                // For example, a colour of (255, 128, 0) becomes 0xFFFF8000.
                screen[size_t(sy) * p.Width + sx] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
            }
        const int held = PlayedDelay(gcb.DelayTime);
        // A screen identical to the previous one adds its time to it instead of adding a new
        // entry.
        if (!p.Screens.empty() && p.Screens.back().Pixels == screen)
            p.Screens.back().Hundredths += held;
        else
            p.Screens.push_back({screen, held});
        // Disposal runs after the screen is recorded, so it only affects what the next frame is
        // drawn over. Background disposal clears the frame's rectangle, clipped to the screen,
        // back to 0.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d.Top; y < std::min(p.Height, d.Top + d.Height); ++y)
                for (int x = d.Left; x < std::min(p.Width, d.Left + d.Width); ++x) screen[size_t(y) * p.Width + x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            // Restores the screen exactly as it was before this frame was drawn.
            screen = before;
        }
    }
    // The error code from closing is not checked.
    DGifCloseFile(gif, &error);
    return p;
}

// Serialises the image into a memory stream and returns its bytes.
inline std::vector<uint8_t> Written(const TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

} // namespace zapic::test
