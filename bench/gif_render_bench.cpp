// The still picture of a 4000 x 3000 GIF: Zapic's rendering and composition (TGIFImage assigned
// to a TBitmap, as the main window opens a GIF) against giflib's decode plus a plain palette
// expansion to 24-bit rows, the least a viewer on giflib must do to show the frame.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/giflib_decode.h"
#include "bench/giflib_encode.h"
#include "bench/ratio_reporter.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The picture has 4000 x 3000 = 12,000,000 pixels of one index byte each, so Expand writes
// 36,000,000 bytes per frame.
constexpr int W = 4000, H = 3000;

// One frame with no graphic control extension and GiflibEncode's 256-colour global map, in which
// index i is red i, green 255 - i and blue 3i modulo 256.
Bytes Encode(const Bytes& px) { return GiflibEncode(W, H, {px}, false); }

const Bytes& File() {
    static const Bytes file = [] {
        Bytes px(size_t(W) * H);
        uint32_t s = 12345u;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Linear congruential step; s >> 30 keeps its top two bits, 0 to 3, so the grain
                // added below is -1 to 2.
                s = s * 1664525u + 1013904223u;
                // The shading lies between -4 and 196 and the clamp lifts negatives to 0; at x = y
                // = 0 it is exactly 96, so the index there is 95 to 98.
                double v = 96 + 60 * std::sin(x * 0.004) * std::cos(y * 0.003) + 40 * std::sin((x + y) * 0.0011);
                px[size_t(y) * W + x] = uint8_t(std::clamp(int(v) + int(s >> 30) - 1, 0, 255));
            }
        return Encode(px);
    }();
    return file;
}

// Throws rather than returning null, so Expand never receives a failed decode.
GifFileType* GiflibSlurpOrThrow(const Bytes& file) {
    GifFileType* gif = GiflibSlurp(file);
    if (!gif) throw std::runtime_error("giflib could not decode");
    return gif;
}

// Indices to blue, green, red rows through the colour map: the plain expansion.
void Expand(const GifFileType* gif, std::vector<uint8_t>& out) {
    const SavedImage& im = gif->SavedImages[0];
    // The frame's own map is used when present; GiflibEncode writes none, so the screen map is
    // used here.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    // Zeroed, so an index beyond ColorCount expands to black rather than to uninitialised bytes.
    uint8_t bgr[256][3] = {};
    for (int i = 0; i < map->ColorCount; ++i) {
        bgr[i][0] = map->Colors[i].Blue;
        bgr[i][1] = map->Colors[i].Green;
        bgr[i][2] = map->Colors[i].Red;
    }
    const size_t n = size_t(im.ImageDesc.Width) * size_t(im.ImageDesc.Height);
    out.resize(n * 3);
    const uint8_t* in = im.RasterBits;
    uint8_t* p = out.data();
    for (size_t i = 0; i < n; ++i, p += 3) {
        p[0] = bgr[in[i]][0];
        p[1] = bgr[in[i]][1];
        p[2] = bgr[in[i]][2];
    }
}

void BM_Zapic_DecodeAndStill(benchmark::State& state) {
    // The bytes are wrapped once; each iteration rewinds to the start, then times loading and
    // composing into a fresh bitmap.
    zapic::TMemoryStream stream(File());
    for (auto _ : state) {
        zapic::TGIFImage image;
        stream.SetPosition(0);
        image.LoadFromStream(stream);
        zapic::TBitmap bitmap;
        bitmap.Assign(image);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
}

void BM_Giflib_DecodeAndStill(benchmark::State& state) {
    for (auto _ : state) {
        GifFileType* gif = GiflibSlurpOrThrow(File());
        std::vector<uint8_t> out;
        Expand(gif, out);
        benchmark::DoNotOptimize(out.data());
        int error = 0;
        DGifCloseFile(gif, &error);
    }
}

// Rendering and composing alone, from frames decoded once.
void BM_Zapic_RenderStill(benchmark::State& state) {
    zapic::TMemoryStream stream(File());
    zapic::TGIFImage image;
    // Decoded once outside the loop, so only the work below is timed.
    image.LoadFromStream(stream);
    for (auto _ : state) {
        // Both cached bitmaps are dropped first, so each iteration composes the screen bitmap
        // again from the decoded frame.
        image.Frame(0).DiscardBitmap();
        image.DropScreenBitmap();
        benchmark::DoNotOptimize(image.ComposeScreenBitmap()->Bits());
    }
}

void BM_Giflib_RenderStill(benchmark::State& state) {
    // Decoded once; the loop times only the palette expansion, into a newly allocated vector each
    // time.
    GifFileType* gif = GiflibSlurpOrThrow(File());
    for (auto _ : state) {
        std::vector<uint8_t> out;
        Expand(gif, out);
        benchmark::DoNotOptimize(out.data());
    }
    int error = 0;
    DGifCloseFile(gif, &error);
}

BENCHMARK(BM_Zapic_DecodeAndStill)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Giflib_DecodeAndStill)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Zapic_RenderStill)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Giflib_RenderStill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Calling File() here builds and encodes the picture before any benchmark starts, so that
    // one-off cost falls in no timed iteration.
    std::printf("file: %d x %d, %zu bytes\n", W, H, File().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Giflib", "giflib", {"DecodeAndStill", "RenderStill"});
    benchmark::Shutdown();
    return 0;
}
