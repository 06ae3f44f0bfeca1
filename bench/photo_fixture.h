#pragma once
// A photo-like 24-bit picture for the benchmarks: smooth shading plus fine grain, so that the
// JPEG entropy coder has real work.
#include <algorithm>
#include <cstdint>

#include "platform/bitmap.h"

inline zapic::TBitmap MakePhotoLikePicture(int width, int height) {
    zapic::TBitmap b(width, height, zapic::TPixelFormat::pf24bit);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            int grain = int(seed >> 28) - 8;
            row[3 * x] = uint8_t(std::clamp((x * 255) / width + grain, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp((y * 255) / height + grain, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(((x + y) / 16) % 256 + grain, 0, 255));
        }
    }
    return b;
}
