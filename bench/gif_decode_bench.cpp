// GIF decoding: Zapic's TGIFImage::LoadFromStream against giflib's DGifSlurp on the same bytes.
// Files are made at start with giflib's encoder: one 4000 x 3000 frame of 256 colours (smooth
// areas with dither-like noise, as a reduced photo) and a 100-frame 320 x 240 animation.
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

Bytes Encode(int w, int h, const std::vector<Bytes>& frames) { return GiflibEncode(w, h, frames, true); }

Bytes PhotoLike(int w, int h, int phase) {
    Bytes px(size_t(w) * h);
    uint32_t s = 12345u + uint32_t(phase);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            double v = 96 + 60 * std::sin((x + phase * 3) * 0.004) * std::cos(y * 0.003) + 40 * std::sin((x + y) * 0.0011);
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
        for (int i = 0; i < 100; ++i) frames.push_back(PhotoLike(320, 240, i));
        return Encode(320, 240, frames);
    }();
    return file;
}

void ZapicDecode(benchmark::State& state, const Bytes& file) {
    zapic::TMemoryStream stream(file);
    for (auto _ : state) {
        zapic::TGIFImage image;
        stream.SetPosition(0);
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Frame(0).Pixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void GiflibDecode(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        GifFileType* gif = GiflibSlurp(file);
        if (!gif) {
            state.SkipWithError("giflib failed");
            break;
        }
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
BENCHMARK(BM_Zapic_Single4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Giflib_Single4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Zapic_Animation100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Giflib_Animation100)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// `--decode-once zapic|giflib FILE`: one decode and nothing else, for instruction counts
// (bench/gif_decode_callgrind.sh).
int DecodeOnce(const std::string& who, const char* fileName) {
    const Bytes file = zapic::ReadWholeFile(fileName);
    if (who == "zapic") {
        zapic::TMemoryStream stream(file);
        zapic::TGIFImage image;
        image.LoadFromStream(stream);
        return image.FrameCount() > 0 ? 0 : 1;
    }
    GifFileType* gif = GiflibSlurp(file);
    const bool ok = gif != nullptr;
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--decode-once") return DecodeOnce(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    std::printf("files: single %zu bytes, animation %zu bytes\n", SingleFile().size(), AnimationFile().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Giflib", "giflib", {"Single4000x3000", "Animation100"});
    benchmark::Shutdown();
    return 0;
}
