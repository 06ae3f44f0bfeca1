/*
 * Draws one reusable ARGB picture per frame and adds it to libwebp's animation encoder at a
 * timestamp of frame times delayMs. A final empty add fixes how long the last frame lasts. The
 * stream is then assembled, and its bytes are copied into a vector before libwebp's buffer is
 * freed.
 */
#pragma once
// An animated WebP made with libwebp's animation encoder: `frames` frames of side x side, a
// disc moving over a gradient, lossy, each shown for `delayMs`.
#include <cstdint>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

inline std::vector<uint8_t> MakeMovingDiscWebP(int side, int frames, int delayMs) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(side, side, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 75;
    config.method = 0;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = side;
    picture.height = side;
    WebPPictureAlloc(&picture);
    for (int f = 0; f < frames; ++f) {
        // With side 500 and 100 frames, cx runs from 60 at f = 0 to 436 at f = 99. cy swings by (f
        // % 20 - 10) * 500 / 62, that is from 170 to 322.
        const int cx = side * 3 / 25 + f * (side * 19 / 25) / frames, cy = side / 2 + (f % 20 - 10) * side / 62;
        const int r = side / 10;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
                picture.argb[y * side + x] =
                    disc ? 0xFFE03020u : 0xFF000000u | uint32_t(x * 255 / side) << 16 | uint32_t(y * 255 / side) << 8 | 0x60;
            }
        WebPAnimEncoderAdd(encoder, &picture, f * delayMs, &config);
    }
    WebPPictureFree(&picture);
    // The null picture ends the input, and its timestamp gives the last frame its delayMs.
    WebPAnimEncoderAdd(encoder, nullptr, frames * delayMs, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}
