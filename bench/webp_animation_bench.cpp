// An animated WebP of 100 frames of 500 x 500 (a disc moving over a gradient, lossy), every
// frame composed in order as a player asks for them: our TAnimation (libwebp's animation
// decoder, the copy into a bitmap and the frame cache) against libwebp's own decode loop on the
// same bytes. Reported per frame. Goal: ratio at most 1.6; what the library does not do is
// the copy of each 1 MiB canvas into the bitmap the player shows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <webp/demux.h>

#include "bench/ratio_reporter.h"
#include "bench/webp_animation_fixture.h"
#include "formats/open_picture.h"
#include "formats/register_picture_formats.h"
#include "platform/animation.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

constexpr int Side = 500, Frames = 100, DelayMs = 40;

const std::vector<uint8_t>& Fixture() {
    static const std::vector<uint8_t> file = MakeMovingDiscWebP(Side, Frames, DelayMs);
    return file;
}

const std::string& FixtureFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/zapic_webp_animation_bench.webp";
        WriteWholeFile(p, Fixture().data(), Fixture().size());
        return p;
    }();
    return path;
}

void BM_Zapic_WebPAnimationFrame(benchmark::State& state) {
    auto anim = OpenPicture(FixtureFile()).Animation;
    if (!anim || anim->FrameCount() != Frames) {
        state.SkipWithError("the fixture is not a 100-frame animation");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        const TBitmap& canvas = anim->Composed(frame);
        benchmark::DoNotOptimize(canvas.ScanLine(Side / 2)[0]);
        frame = (frame + 1) % Frames;
    }
}

void BM_libwebp_WebPAnimationFrame(benchmark::State& state) {
    const WebPData data{Fixture().data(), Fixture().size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    for (auto _ : state) {
        if (!WebPAnimDecoderHasMoreFrames(decoder)) WebPAnimDecoderReset(decoder);
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        WebPAnimDecoderGetNext(decoder, &canvas, &timestamp);
        benchmark::DoNotOptimize(canvas[Side * 4 * (Side / 2)]);
    }
    WebPAnimDecoderDelete(decoder);
}

} // namespace

BENCHMARK(BM_Zapic_WebPAnimationFrame)->Unit(benchmark::kMillisecond)->Iterations(3 * Frames);
BENCHMARK(BM_libwebp_WebPAnimationFrame)->Unit(benchmark::kMillisecond)->Iterations(3 * Frames);

int main(int argc, char** argv) {
    zapic::RegisterPictureFormats();
    benchmark::Initialize(&argc, argv);
    Fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("libwebp", "libwebp", {"WebPAnimationFrame"});
    benchmark::Shutdown();
    return 0;
}
