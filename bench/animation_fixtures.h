/*
 * Builds ten synthetic movies as frames of colours and encodes one into a TGIFImage. Movies draws
 * the frames with FillRect, FillCircle, Text and PhotoAt, whose variation comes from Hash, so
 * every run yields the same pixels. Encode either builds one octree palette from sampled frames
 * and reduces every frame to it as the global table, or reduces each frame with its own octree.
 * Each frame gets a graphic control extension, and the first also gets a loop extension.
 */
#pragma once
// Ten animated GIFs of the kinds people make, written as a plain encoder writes them (every
// frame whole, no transparency): screen recordings, cartoons, photos with motion. For the
// optimiser and lossy benchmarks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "gif/quantize.h"
#include "gif/reduce.h"
#include "platform/bitmap.h"
#include "platform/palette.h"

namespace benchfix {

using namespace zapic;

// Kept as red, green, blue; ToBitmap writes the bytes blue first.
struct TRGB {
    uint8_t r, g, b;
};

// Frames drawn as colours, one vector of width x height per frame.
struct TMovie {
    std::string Name;
    int Width = 0, Height = 0, Delay = 5;
    // Each frame must hold exactly Width × Height colours, row after row; nothing checks its size.
    std::vector<std::vector<TRGB>> Frames;
    bool Dither = false;       // photos: reduced with Floyd-Steinberg
    bool LocalTables = false;  // photos: a table of their own per frame, as many encoders write
};

// Copies one frame into a 24-bit bitmap of the movie's size as blue, green, red bytes.
inline TBitmap ToBitmap(const TMovie& m, const std::vector<TRGB>& f) {
    TBitmap b(m.Width, m.Height, TPixelFormat::pf24bit);
    for (int y = 0; y < m.Height; ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < m.Width; ++x) {
            const TRGB c = f[size_t(y) * m.Width + x];
            row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
        }
    }
    return b;
}

// Colours through one octree table built over every frame (or one per frame), each frame
// reduced with it.
inline std::unique_ptr<TGIFImage> Encode(const TMovie& m) {
    auto image = std::make_unique<TGIFImage>();
    image->ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(m.Width);
    image->ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(m.Height);
    TPaletteHandle shared;
    if (!m.LocalTables) {
        // A strip of every frame's rows, sampled, stands for the whole movie.
        const int step = std::max<int>(1, int(m.Frames.size()) / 8);
        TMovie strip{m.Name, m.Width, m.Height * int((m.Frames.size() + step - 1) / step), m.Delay, {}, false, false};
        std::vector<TRGB> all;
        for (size_t f = 0; f < m.Frames.size(); f += size_t(step)) all.insert(all.end(), m.Frames[f].begin(), m.Frames[f].end());
        // The strip's height is taken from the pixels actually gathered, so the bitmap matches all
        // exactly.
        strip.Height = int(all.size() / size_t(m.Width));
        TBitmap b = ToBitmap(strip, all);
        shared = BuildOctreePaletteOf(b, 256, 8, false);
    }
    for (size_t i = 0; i < m.Frames.size(); ++i) {
        TBitmap b = ToBitmap(m, m.Frames[i]);
        // With a shared palette each frame is reduced to it; otherwise each frame gets its own
        // octree. Dither chooses Floyd-Steinberg over nearest colour.
        std::unique_ptr<TBitmap> reduced =
            shared ? ReduceBitmap(b, rdGivenPalette, m.Dither ? dtFloydSteinberg : dtNearest, 8, shared.get())
                   : ReduceBitmap(b, rdOctree, m.Dither ? dtFloydSteinberg : dtNearest, 8, nullptr);
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        frame->Assign(*reduced);
        if (shared) {
            // One global table: the frame's indices are the table's.
            frame->LocalMap().Reset();
            // The index bytes are copied unchanged, so they stay valid against the global map set
            // at the end.
            for (int y = 0; y < m.Height; ++y)
                std::copy_n(reduced->ScanLine(y), m.Width, frame->RowAt(y));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetDelayTime(uint16_t(m.Delay));
        control->SetDisposalMethod(1);
        frame->ExtensionItems().AddItem(std::move(control));
        // Only the first frame carries the loop extension, inserted ahead of the control extension
        // added just above.
        if (i == 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            frame->ExtensionItems().InsertItem(0, std::move(loop));
        }
        image->AddFrame(std::move(frame));
    }
    // The global map gets the palette only after every frame has been reduced with it; movies with
    // local tables leave it untouched.
    if (shared) image->GlobalMap().TakePaletteHandle(shared.get());
    return image;
}

// Mixes x's bits by xor-shifts and multiplications. It is a pure function, so the fixtures come
// out identical on every run.
inline uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// Clips to the movie, so a rectangle partly outside draws only what falls inside; zero or negative
// sizes draw nothing.
inline void FillRect(TMovie& m, std::vector<TRGB>& f, int x0, int y0, int w, int h, TRGB c) {
    for (int y = std::max(0, y0); y < std::min(m.Height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(m.Width, x0 + w); ++x) f[size_t(y) * m.Width + x] = c;
}
// Tests every pixel of the (2r + 1)-square around the centre and keeps those within distance r
// that lie on the frame.
inline void FillCircle(TMovie& m, std::vector<TRGB>& f, int cx, int cy, int r, TRGB c) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && x >= 0 && y >= 0 && x < m.Width && y < m.Height)
                f[size_t(y) * m.Width + x] = c;
}
// A line of "text": glyph-like blocks of a few pixels, seeded by the line.
inline void Text(TMovie& m, std::vector<TRGB>& f, int x0, int y0, int chars, uint32_t seed, TRGB c) {
    // Each character cell is 7 pixels wide (6 drawn, 1 of gap) and 9 tall. seed × 131 + k picks
    // the glyph, so a line with the same seed looks the same in every frame.
    for (int k = 0; k < chars; ++k) {
        const uint32_t g = Hash(seed * 131 + uint32_t(k));
        if (g % 7 == 0) continue;  // a space
        // A cell pixel is set when its hash is divisible by 3, about a third of the 54.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 6; ++x)
                if (Hash(g + uint32_t(y * 6 + x)) % 3 == 0) FillRect(m, f, x0 + k * 7 + x, y0 + y, 1, 1, c);
    }
}

inline TRGB PhotoAt(int x, int y, float t) {
    // Each channel is a smooth wave with its own periods; t shifts red and green, while blue never
    // moves.
    const float r = 128 + 60 * std::sin(x / 37.f + t) + 30 * std::cos(y / 23.f);
    const float g = 120 + 50 * std::cos((x + y) / 41.f) + 25 * std::sin(y / 13.f - t);
    const float b = 110 + 70 * std::sin(y / 29.f + x / 71.f);
    // The grain, -4 to +4, depends only on position, so it stays fixed while t changes.
    const int grain = int(Hash(uint32_t(x * 7919 + y * 104729)) % 9) - 4;
    auto c = [&](float v) { return uint8_t(std::clamp(int(v) + grain, 0, 255)); };
    return {c(r), c(g), c(b)};
}

inline std::vector<TMovie> Movies() {
    std::vector<TMovie> movies;
    auto blank = [](TMovie& m, TRGB c) { return std::vector<TRGB>(size_t(m.Width) * m.Height, c); };
    {   // A desktop: windows, text, a mouse pointer going over them, a dialog opening.
        TMovie m{"screen_desktop", 480, 320, 8, {}, false, false};
        for (int i = 0; i < 40; ++i) {
            auto f = blank(m, {58, 110, 165});
            FillRect(m, f, 20, 20, 300, 220, {240, 240, 240});
            FillRect(m, f, 20, 20, 300, 18, {50, 60, 90});
            for (int l = 0; l < 14; ++l) Text(m, f, 28, 46 + l * 13, 38, uint32_t(l), {20, 20, 20});
            // The dialog shows from frame 21 on, and its button switches colour every four frames.
            if (i > 20) {
                FillRect(m, f, 200, 120, 200, 100, {250, 250, 250});
                FillRect(m, f, 200, 120, 200, 16, {90, 90, 200});
                Text(m, f, 208, 150, 24, 99, {0, 0, 0});
                FillRect(m, f, 330, 190, 60, 20, i % 8 < 4 ? TRGB{200, 200, 200} : TRGB{170, 170, 230});
            }
            // The pointer moves 9 right and 5 down per frame; its 12 rows widen by one pixel every
            // two rows.
            const int px = 40 + i * 9, py = 60 + i * 5;
            for (int k = 0; k < 12; ++k) FillRect(m, f, px, py + k, k / 2 + 1, 1, {0, 0, 0});
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A terminal: a line typed character by character, then scrolling.
        TMovie m{"screen_terminal", 400, 240, 6, {}, false, false};
        for (int i = 0; i < 60; ++i) {
            auto f = blank(m, {16, 16, 20});
            const int scroll = i / 20;
            for (int l = 0; l < 16; ++l) {
                const int line = l + scroll * 3;
                const int chars = line < 14 + scroll * 3 ? 40 : (line == 14 + scroll * 3 ? (i % 20) * 2 : 0);
                Text(m, f, 6, 4 + l * 14, chars, uint32_t(line), line % 5 == 0 ? TRGB{120, 220, 120} : TRGB{200, 200, 200});
            }
            // The cursor blinks two frames on and two off on screen row 14. It moves 14 pixels per
            // frame, the width of two characters, so it follows the typing.
            if (i % 4 < 2) FillRect(m, f, 6 + (i % 20) * 14, 4 + 14 * 14, 6, 10, {200, 200, 200});
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A cartoon: a ball bouncing over a flat landscape, a sun turning.
        TMovie m{"cartoon_ball", 320, 240, 4, {}, false, false};
        for (int i = 0; i < 48; ++i) {
            auto f = blank(m, {140, 200, 250});
            FillRect(m, f, 0, 180, 320, 60, {90, 170, 70});
            FillCircle(m, f, 270, 40, 22, {250, 210, 40});
            for (int k = 0; k < 8; ++k) {
                // Eight rays 0.785 radians apart go round the sun at 0.1 radians per frame.
                const float a = float(k) * 0.785f + float(i) * 0.1f;
                FillCircle(m, f, 270 + int(34 * std::cos(a)), 40 + int(34 * std::sin(a)), 4, {250, 180, 30});
            }
            // The ball moves 6 pixels right per frame and bounces up to 120 pixels above y 170.
            const int bx = 20 + i * 6, by = 170 - int(std::abs(std::sin(i * 0.26)) * 120);
            FillCircle(m, f, bx, by, 14, {220, 40, 40});
            FillCircle(m, f, bx - 4, by - 5, 4, {250, 150, 150});
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A sprite walking over a tiled floor, the view following it.
        TMovie m{"cartoon_walk", 256, 192, 8, {}, false, false};
        for (int i = 0; i < 40; ++i) {
            auto f = blank(m, {30, 30, 60});
            // The floor shifts 3 pixels per frame and wraps at 32, two 16-pixel tiles, so the
            // checks seem to scroll.
            const int offset = (i * 3) % 32;
            for (int y = 128; y < 192; ++y)
                for (int x = 0; x < 256; ++x)
                    f[size_t(y) * 256 + x] = ((x + offset) / 16 + y / 16) % 2 ? TRGB{120, 80, 40} : TRGB{150, 100, 50};
            // Stars sit at hashed positions that are the same in every frame.
            for (int s = 0; s < 12; ++s) FillRect(m, f, int(Hash(uint32_t(s)) % 256), int(Hash(uint32_t(s + 50)) % 100), 2, 2, {255, 255, 200});
            // The leg offset cycles 0, 3, 6, 9, and the two legs move in opposite directions.
            const int leg = (i % 4) * 3;
            FillRect(m, f, 110, 80, 24, 30, {40, 120, 220});
            FillCircle(m, f, 122, 70, 10, {250, 200, 160});
            FillRect(m, f, 112 + leg, 110, 6, 18, {60, 60, 60});
            FillRect(m, f, 126 - leg, 110, 6, 18, {60, 60, 60});
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A cinemagraph: a still photo where only a small area moves.
        TMovie m{"photo_cinemagraph", 360, 240, 7, {}, true, false};
        for (int i = 0; i < 24; ++i) {
            std::vector<TRGB> f(size_t(m.Width) * m.Height);
            for (int y = 0; y < m.Height; ++y)
                for (int x = 0; x < m.Width; ++x) {
                    // Outside this box t stays 0, so those pixels are identical in every frame.
                    const bool moving = x > 200 && x < 300 && y > 60 && y < 150;
                    f[size_t(y) * m.Width + x] = PhotoAt(x, y, moving ? float(i) * 0.26f : 0.f);
                }
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A camera pan over a photo: every pixel changes, a table per frame.
        // LocalTables makes Encode reduce each frame with its own octree instead of a shared
        // palette.
        TMovie m{"photo_pan", 320, 200, 6, {}, true, true};
        for (int i = 0; i < 16; ++i) {
            std::vector<TRGB> f(size_t(m.Width) * m.Height);
            // The view moves 4 pixels right and 1 down per frame over the photo.
            for (int y = 0; y < m.Height; ++y)
                for (int x = 0; x < m.Width; ++x) f[size_t(y) * m.Width + x] = PhotoAt(x + i * 4, y + i, 0.f);
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A photo with a person-sized object moving across it, dithered with one table.
        TMovie m{"photo_motion", 300, 220, 5, {}, true, false};
        for (int i = 0; i < 30; ++i) {
            std::vector<TRGB> f(size_t(m.Width) * m.Height);
            for (int y = 0; y < m.Height; ++y)
                for (int x = 0; x < m.Width; ++x) f[size_t(y) * m.Width + x] = PhotoAt(x, y, 0.f);
            // The object, 36 pixels wide, starts centred at x 30 and moves 8 pixels per frame,
            // reaching 262 in the last frame.
            const int cx = 30 + i * 8;
            for (int y = 60; y < 200; ++y)
                for (int x = cx - 18; x < cx + 18; ++x)
                    if (x >= 0 && x < m.Width) {
                        const TRGB p = PhotoAt(x * 3, y * 2, 1.f);
                        // Colours are sampled from a stretched part of the photo and toned toward
                        // red. Red is at most 255 / 2 + 60 = 187, so it fits in a byte.
                        f[size_t(y) * m.Width + x] = {uint8_t(p.r / 2 + 60), uint8_t(p.g / 3 + 20), uint8_t(p.b / 3)};
                    }
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A loading spinner: dots fading round a circle.
        TMovie m{"spinner", 128, 128, 4, {}, false, false};
        for (int i = 0; i < 24; ++i) {
            auto f = blank(m, {255, 255, 255});
            for (int k = 0; k < 12; ++k) {
                // Twelve dots 0.5236 radians apart make a full circle.
                const float a = float(k) * 0.5236f;
                // Adding 24 keeps the remainder non-negative for i below 24. Shades run from 40 to
                // 238 and the pattern turns by one dot per frame; blue is 40 higher, capped at
                // 255.
                const int shade = 40 + ((k + 24 - i) % 12) * 18;
                FillCircle(m, f, 64 + int(40 * std::cos(a)), 64 + int(40 * std::sin(a)), 7,
                           {uint8_t(shade), uint8_t(shade), uint8_t(std::min(255, shade + 40))});
            }
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A chart drawing itself: axes, a grid, a line growing point by point.
        TMovie m{"screen_chart", 400, 260, 5, {}, false, false};
        for (int i = 0; i < 50; ++i) {
            auto f = blank(m, {255, 255, 255});
            // Ten grid lines, 22 pixels apart, each get a 4-character label.
            for (int g = 0; g < 10; ++g) {
                FillRect(m, f, 40, 20 + g * 22, 340, 1, {220, 220, 220});
                Text(m, f, 4, 16 + g * 22, 4, uint32_t(g), {90, 90, 90});
            }
            FillRect(m, f, 40, 20, 1, 220, {0, 0, 0});
            FillRect(m, f, 40, 240, 340, 1, {0, 0, 0});
            // Frame i draws points 0 to 7i, so the curve grows by 7 pixels per frame, reaching
            // point 343 in the last frame.
            for (int k = 0; k <= i * 7; ++k) {
                const int y = 130 + int(80 * std::sin(k / 40.0) * std::cos(k / 97.0));
                FillRect(m, f, 41 + k, y, 2, 2, {200, 50, 50});
            }
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    {   // A cross-fade between two photos: slow change everywhere.
        TMovie m{"photo_fade", 240, 180, 6, {}, true, false};
        for (int i = 0; i < 16; ++i) {
            std::vector<TRGB> f(size_t(m.Width) * m.Height);
            // The blend weight runs from 0 to 1 over the 16 frames, so the first frame shows p
            // alone and the last shows q alone.
            const float a = float(i) / 15.f;
            for (int y = 0; y < m.Height; ++y)
                for (int x = 0; x < m.Width; ++x) {
                    // q samples the photo with swapped, stretched coordinates and t = 2, giving a
                    // second picture.
                    const TRGB p = PhotoAt(x, y, 0.f), q = PhotoAt(y * 2, x, 2.f);
                    f[size_t(y) * m.Width + x] = {uint8_t(p.r * (1 - a) + q.r * a), uint8_t(p.g * (1 - a) + q.g * a),
                                                   uint8_t(p.b * (1 - a) + q.b * a)};
                }
            m.Frames.push_back(std::move(f));
        }
        movies.push_back(std::move(m));
    }
    return movies;
}

} // namespace benchfix
