#pragma once
// GIF files for the benchmarks, made with giflib's own encoder so that they do not depend on
// ours: 2^colorBits fixed colours (256 unless given), frames of w x h indices, each behind a
// graphic control extension (disposal 1, 40 ms) when `withControl` is set.
#include <gif_lib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

inline std::vector<uint8_t> GiflibEncode(int w, int h, const std::vector<std::vector<uint8_t>>& frames,
                                         bool withControl, int colorBits = 8) {
    std::vector<uint8_t> out;
    auto write = [](GifFileType* gif, const GifByteType* data, int n) -> int {
        auto* o = static_cast<std::vector<uint8_t>*>(gif->UserData);
        o->insert(o->end(), data, data + n);
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    const int ncolors = 1 << colorBits;
    std::vector<GifColorType> colors(static_cast<size_t>(ncolors));
    for (int i = 0; i < ncolors; ++i) colors[size_t(i)] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    ColorMapObject* map = GifMakeMapObject(ncolors, colors.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, colorBits, 0, map);
    for (const std::vector<uint8_t>& px : frames) {
        if (withControl) {
            unsigned char gce[4] = {0x04, 4, 0, 0};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
        for (int y = 0; y < h; ++y) EGifPutLine(gif, const_cast<GifPixelType*>(&px[size_t(y) * w]), w);
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return out;
}
