// OptimizeAnimation on the ten animations of bench/animation_fixtures.h, lossless and lossy;
// bench/optimize_bench.sh sets gifsicle beside it on the same files.
//
// Flags of our own (before Google Benchmark's):
//   --write-animations=DIR   write the ten animations as DIR/<name>.gif and stop
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/animation_fixtures.h"
#include "gif/optimize.h"
#include "platform/stream.h"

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

int main(int argc, char** argv) {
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
