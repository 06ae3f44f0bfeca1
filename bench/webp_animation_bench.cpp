// An animated WebP of 100 frames of 500 x 500 (a disc moving over a gradient, lossy), every
// frame composed in order as a player asks for them: our TAnimation (libwebp's animation
// decoder, the copy into a bitmap and the frame cache) against libwebp's own decode loop on the
// same bytes. Reported per frame. Goal: ratio at most 1.6; what the library does not do is
// the copy of each 1 MiB canvas into the bitmap the player shows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "bench/ratio_reporter.h"
#include "platform/animation.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

constexpr int Side = 500, Frames = 100, DelayMs = 40;

const std::vector<uint8_t>& Fixture() {
    static const std::vector<uint8_t> file = [] {
        WebPAnimEncoderOptions options;
        WebPAnimEncoderOptionsInit(&options);
        WebPAnimEncoder* encoder = WebPAnimEncoderNew(Side, Side, &options);
        WebPConfig config;
        WebPConfigInit(&config);
        config.quality = 75;
        config.method = 0;
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = Side;
        picture.height = Side;
        WebPPictureAlloc(&picture);
        for (int f = 0; f < Frames; ++f) {
            const int cx = 60 + f * 380 / Frames, cy = 250 + (f % 20 - 10) * 8;
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x) {
                    const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 50 * 50;
                    picture.argb[y * Side + x] =
                        disc ? 0xFFE03020u : 0xFF000000u | uint32_t(x * 255 / Side) << 16 | uint32_t(y * 255 / Side) << 8 | 0x60;
                }
            WebPAnimEncoderAdd(encoder, &picture, f * DelayMs, &config);
        }
        WebPPictureFree(&picture);
        WebPAnimEncoderAdd(encoder, nullptr, Frames * DelayMs, nullptr);
        WebPData data;
        WebPDataInit(&data);
        WebPAnimEncoderAssemble(encoder, &data);
        std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
        WebPDataClear(&data);
        WebPAnimEncoderDelete(encoder);
        return bytes;
    }();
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
    auto anim = OpenAnimation(FixtureFile());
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
    benchmark::Initialize(&argc, argv);
    Fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("libwebp", "libwebp", {"WebPAnimationFrame"});
    benchmark::Shutdown();
    return 0;
}
