// GIF decoding: Zapic's TGIFImage::LoadFromStream against giflib's DGifSlurp on the same bytes.
// Files are made at start with giflib's encoder: one 4000 x 3000 frame of 256 colours (smooth
// areas with dither-like noise, as a reduced photo), a 100-frame 500 x 500 animation of such
// frames and a 2000 x 1500 cartoon of 12 flat colours with outlines.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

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
#include "platform/stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// This fixes giflib's encoder's fourth argument to true for the photo-like files. CartoonFile
// calls GiflibEncode directly with false and 4.
Bytes Encode(int w, int h, const std::vector<Bytes>& frames) { return GiflibEncode(w, h, frames, true); }

Bytes PhotoLike(int w, int h, int phase) {
    Bytes px(size_t(w) * h);
    // The seed depends on phase, so every animation frame gets different noise, while each program
    // run produces the same bytes.
    uint32_t s = 12345u + uint32_t(phase);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // One linear congruential step. uint32_t arithmetic wraps it modulo 2^32.
            s = s * 1664525u + 1013904223u;
            // The shading stays between 96 - 60 - 40 = -4 and 196. The clamp below only trims the
            // low end, for example -4 + (-1) becomes 0.
            double v = 96 + 60 * std::sin((x + phase * 3) * 0.004) * std::cos(y * 0.003) + 40 * std::sin((x + y) * 0.0011);
            // s >> 30 keeps the top two bits of the state, 0..3.
            int noise = int(s >> 30) - 1; // -1..2, like error diffusion
            px[size_t(y) * w + x] = uint8_t(std::clamp(int(v) + noise, 0, 255));
        }
    return px;
}

const Bytes& SingleFile() {
    static const Bytes file = Encode(4000, 3000, {PhotoLike(4000, 3000, 0)});
    return file;
}

const Bytes& AnimationFile() {
    static const Bytes file = [] {
        std::vector<Bytes> frames;
        for (int i = 0; i < 100; ++i) frames.push_back(PhotoLike(500, 500, i));
        return Encode(500, 500, frames);
    }();
    return file;
}

// Sky and ground, a sun, hills and houses: flat areas of 12 colours with black outlines.
Bytes Cartoon(int w, int h) {
    Bytes px(size_t(w) * h);
    auto inEllipse = [](int x, int y, int cx, int cy, int rx, int ry, int grow) {
        const double dx = double(x - cx) / (rx + grow), dy = double(y - cy) / (ry + grow);
        return dx * dx + dy * dy <= 1.0;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For h = 1500: rows 0..499 get 1, rows 500..899 get 2, and rows from 900 down get 3.
            uint8_t c = y < h / 3 ? 1 : y < h * 3 / 5 ? 2 : 3; // sky bands, ground
            // The ellipse is centred on the bottom edge, so only its upper half, w/2 wide each way
            // and h/3 tall, appears as the hill.
            if (inEllipse(x, y, w / 2, h, w / 2, h / 3, 0)) c = 4; // hill
            // Order matters here. The ellipse grown by 4 is painted black first, then the sun is
            // painted over it, leaving only a ring of outline.
            if (inEllipse(x, y, w / 5, h / 5, h / 10, h / 10, 4)) c = 0;
            if (inEllipse(x, y, w / 5, h / 5, h / 10, h / 10, 0)) c = 5; // sun
            for (int house = 0; house < 4; ++house) {
                const int left = w / 10 + house * w / 4, top = h / 2 + (house % 2) * h / 12;
                const int right = left + w / 7, bottom = top + h / 5;
                // This is the same trick as the sun: a box 3 pixels larger on each side is
                // blackened, then the walls overwrite its inside.
                if (x >= left - 3 && x < right + 3 && y >= top - 3 && y < bottom + 3) c = 0;
                // Walls cycle through colours 6, 7 and 8. The door is 9 and the panes are 10 and
                // 11, so with sky, ground, hill, sun and black outline the picture uses colours
                // 0..11.
                if (x >= left && x < right && y >= top && y < bottom) c = uint8_t(6 + house % 3); // walls
                const int door = left + w / 20;
                if (x >= door && x < door + w / 30 && y >= bottom - h / 10 && y < bottom) c = 9;
                const int win = left + w / 10;
                if (x >= win && x < win + w / 40 && y >= top + h / 30 && y < top + h / 30 + h / 20)
                    c = uint8_t(10 + (x / 8 + y / 8) % 2); // window panes
            }
            px[size_t(y) * w + x] = c;
        }
    return px;
}

const Bytes& CartoonFile() {
    static const Bytes file = GiflibEncode(2000, 1500, {Cartoon(2000, 1500)}, false, 4);
    return file;
}

void ZapicDecode(benchmark::State& state, const Bytes& file) {
    // The stream is built once, outside the timed loop. Each iteration only rewinds it and decodes
    // into a new image.
    zapic::TMemoryStream stream(file);
    for (auto _ : state) {
        zapic::TGIFImage image;
        stream.SetPosition(0);
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Frame(0).Pixels());
    }
    // Throughput is counted in compressed file bytes, so it can be compared directly with the
    // giflib run on the same file.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void GiflibDecode(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        GifFileType* gif = GiflibSlurp(file);
        if (!gif) {
            state.SkipWithError("giflib failed");
            // The loop stops at the first failure, so a broken file does not log an error on every
            // iteration.
            break;
        }
        // The first frame's raster is kept observable so the decode is not optimised away.
        // DGifCloseFile then releases everything the slurp allocated.
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        int error = 0;
        DGifCloseFile(gif, &error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_Zapic_Single4000x3000(benchmark::State& s) { ZapicDecode(s, SingleFile()); }
void BM_Giflib_Single4000x3000(benchmark::State& s) { GiflibDecode(s, SingleFile()); }
void BM_Zapic_Animation100(benchmark::State& s) { ZapicDecode(s, AnimationFile()); }
void BM_Giflib_Animation100(benchmark::State& s) { GiflibDecode(s, AnimationFile()); }
void BM_Zapic_Cartoon(benchmark::State& s) { ZapicDecode(s, CartoonFile()); }
void BM_Giflib_Cartoon(benchmark::State& s) { GiflibDecode(s, CartoonFile()); }
BENCHMARK(BM_Zapic_Single4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Giflib_Single4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Zapic_Animation100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Giflib_Animation100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Zapic_Cartoon)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Giflib_Cartoon)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// `--decode-once zapic|giflib FILE`: one decode and nothing else, for instruction counts
// (bench/gif_decode_callgrind.sh); `--write-files DIR` writes single.gif, animation.gif and
// cartoon.gif there for it.
int DecodeOnce(const std::string& who, const char* fileName) {
    const Bytes file = zapic::ReadWholeFile(fileName);
    if (who == "zapic") {
        zapic::TMemoryStream stream(file);
        zapic::TGIFImage image;
        image.LoadFromStream(stream);
        // The exit code is 0 only when at least one frame came out, so the calling script can tell
        // a failed decode apart.
        return image.FrameCount() > 0 ? 0 : 1;
    }
    GifFileType* gif = GiflibSlurp(file);
    const bool ok = gif != nullptr;
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    // Both modes are checked before benchmark::Initialize, so Google Benchmark never sees these
    // arguments.
    if (argc == 4 && std::string(argv[1]) == "--decode-once") return DecodeOnce(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--write-files") {
        const std::string dir = argv[2];
        // This is a pointer to each lazily built file, so writing them makes the same bytes the
        // benchmarks decode.
        for (auto [name, file] : {std::pair{"single.gif", &SingleFile()}, std::pair{"animation.gif", &AnimationFile()},
                                  std::pair{"cartoon.gif", &CartoonFile()}})
            zapic::WriteWholeFile(dir + "/" + name, file->data(), file->size());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // Printing the sizes also builds all three files before any benchmark starts.
    std::printf("files: single %zu bytes, animation %zu bytes, cartoon %zu bytes\n", SingleFile().size(),
                AnimationFile().size(), CartoonFile().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The three suffixes match the registered names BM_Zapic_* and BM_Giflib_* above, one ratio
    // line per file.
    reporter.PrintRatios("Giflib", "giflib", {"Single4000x3000", "Animation100", "Cartoon"});
    benchmark::Shutdown();
    return 0;
}
