// OptimizeAnimation on the ten animations of bench/animation_fixtures.h, lossless and lossy;
// bench/optimize_bench.sh sets gifsicle beside it on the same files.
//
// Flags of our own (before Google Benchmark's):
//   --write-animations=DIR   write the ten animations as DIR/<name>.gif and stop
//   --error A.gif B.gif      the mean absolute difference per colour component (0..255) of
//                            what the two show, screen by screen for every hundredth of a
//                            second of one loop (giflib decodes both), and stop
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/animation_fixtures.h"
#include "gif/optimize.h"
#include "platform/stream.h"
#include "tests/gif/playback.h"

using namespace zapic;

namespace {

const std::vector<TMemoryStream*>& Files() {
    static const std::vector<TMemoryStream*> files = [] {
        std::vector<TMemoryStream*> out;
        for (const benchfix::TMovie& m : benchfix::Movies()) {
            auto* s = new TMemoryStream;
            benchfix::Encode(m)->SaveToStream(*s);
            out.push_back(s);
        }
        return out;
    }();
    return files;
}

void Optimize(benchmark::State& state, int lossy) {
    size_t before = 0, after = 0;
    for (auto _ : state) {
        before = after = 0;
        for (TMemoryStream* file : Files()) {
            TGIFImage image;
            file->SetPosition(0);
            image.LoadFromStream(*file);
            TOptimizeOptions options;
            options.Lossy = lossy;
            const TOptimizeResult r = OptimizeAnimation(image, options);
            before += r.BytesBefore;
            after += r.BytesAfter;
        }
    }
    state.counters["bytes_in"] = double(before);
    state.counters["bytes_out"] = double(after);
}

void BM_OptimizeLossless(benchmark::State& state) { Optimize(state, 0); }
void BM_OptimizeLossy30(benchmark::State& state) { Optimize(state, 30); }
void BM_OptimizeLossy80(benchmark::State& state) { Optimize(state, 80); }
BENCHMARK(BM_OptimizeLossless)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OptimizeLossy30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OptimizeLossy80)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Both played over time: each hundredth of a second of the first, against the same moment
// of the second; a pixel shown in one and not in the other counts as 255.
int PrintError(const char* a, const char* b) {
    TMemoryStream fa, fb;
    fa.LoadFromFile(a);
    fb.LoadFromFile(b);
    const test::TPlayback pa = test::PlaybackOf(fa.Bytes()), pb = test::PlaybackOf(fb.Bytes());
    if (pa.Width != pb.Width || pa.Height != pb.Height) {
        std::printf("error: the screens differ in size\n");
        return 1;
    }
    auto at = [](const test::TPlayback& p, long t) -> const std::vector<uint32_t>& {
        for (const test::TShownScreen& s : p.Screens) {
            if (t < s.Hundredths) return s.Pixels;
            t -= s.Hundredths;
        }
        return p.Screens.back().Pixels;
    };
    long total = 0;
    for (const test::TShownScreen& s : pa.Screens) total += s.Hundredths;
    double sum = 0;
    const size_t n = size_t(pa.Width) * pa.Height;
    for (long t = 0; t < total; ++t) {
        const std::vector<uint32_t>& x = at(pa, t);
        const std::vector<uint32_t>& y = at(pb, t);
        for (size_t k = 0; k < n; ++k) {
            if ((x[k] >> 24) != (y[k] >> 24)) {
                sum += 3 * 255;
                continue;
            }
            for (int shift = 0; shift < 24; shift += 8) sum += std::abs(int(x[k] >> shift & 255) - int(y[k] >> shift & 255));
        }
    }
    std::printf("%.3f\n", total > 0 ? sum / (3.0 * double(n) * double(total)) : 0.0);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--error") return PrintError(argv[2], argv[3]);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--write-animations=", 0) == 0) {
            const std::string dir = a.substr(19);
            for (const benchfix::TMovie& m : benchfix::Movies()) {
                benchfix::Encode(m)->SaveToFile(dir + "/" + m.Name + ".gif");
                std::printf("%s/%s.gif\n", dir.c_str(), m.Name.c_str());
            }
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
