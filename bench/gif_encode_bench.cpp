// GIF encoding against giflib's encoder: one 4000 x 3000 picture of 256 colours and a
// 100-frame 320 x 240 animation, LZW. Counters give the bytes written; after the runs the
// speed and size ratios (ours / giflib) are printed.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/stream.h"

namespace {

using namespace zapic;
using Bytes = std::vector<uint8_t>;

// Frame size plus one buffer of w * h palette indices per frame, in row-major order.
struct Frames {
    int w, h;
    std::vector<Bytes> pixels;
};

// Smooth shading with texture and noise, quantised to 256 levels: what a reduced photo holds.
const Frames& Picture() {
    // A lambda called once to fill the static, so the picture is built on the first call only.
    static const Frames f = [] {
        Frames r{4000, 3000, {}};
        Bytes px(size_t(r.w) * r.h);
        // Fixed seed 1, so every run encodes identical pixels.
        std::mt19937 rng(1);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                // The shading spans -4..196, and noise of 0..8 is added. The & 255 wraps instead
                // of clamping, for example -3.5 + 0 truncates to -3, which stores 253.
                double v = 96 + 60 * std::sin(x / 211.0) * std::cos(y / 157.0) + 40 * std::sin((x + y) / 37.0);
                px[size_t(y) * r.w + x] = uint8_t(int(v + (rng() % 9)) & 255);
            }
        r.pixels.push_back(std::move(px));
        return r;
    }();
    return f;
}

// A still background with a ball moving across it and a counter-like block changing.
const Frames& Animation() {
    static const Frames f = [] {
        Frames r{320, 240, {}};
        Bytes background(size_t(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) background[size_t(y) * r.w + x] = uint8_t((x / 8 + y / 8) % 32 + 16);
        for (int i = 0; i < 100; ++i) {
            Bytes px = background;
            // Integer maths moves the ball from x = 20 at frame 0 to 20 + 2772 / 10 = 297 at frame
            // 99. Its y swings 60 around row 120.
            const int cx = 20 + i * 28 / 10, cy = 120 + int(60 * std::sin(i / 8.0));
            // The disc has radius 18 (324 = 18 * 18), and the bounds test keeps writes inside the
            // frame. Disc values run 200..216 from centre to edge.
            for (int y = -18; y <= 18; ++y)
                for (int x = -18; x <= 18; ++x)
                    if (x * x + y * y <= 324 && cy + y >= 0 && cy + y < r.h && cx + x >= 0 && cx + x < r.w)
                        px[size_t(cy + y) * r.w + cx + x] = uint8_t(200 + (x * x + y * y) / 20);
            // A 36 x 16 block at the top right takes new values 100..149 each frame, so every
            // frame differs there as well as at the ball.
            for (int y = 4; y < 20; ++y)
                for (int x = 280; x < 316; ++x) px[size_t(y) * r.w + x] = uint8_t(100 + (i * 7 + x / 6) % 50);
            r.pixels.push_back(std::move(px));
        }
        return r;
    }();
    return f;
}

std::unique_ptr<TGIFImage> OurImage(const Frames& f) {
    auto image = std::make_unique<TGIFImage>();
    // Multiplying by 0x010101 puts i in all three colour bytes, giving a 256-level grey palette.
    // This matches the giflib map built in GiflibEncode.
    for (int i = 0; i < 256; ++i) image->GlobalMap().AppendColor(TColor(i * 0x010101));
    for (const Bytes& px : f.pixels) {
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        frame->Reposition(0, 0, f.w, f.h);
        // Pixels must be allocated for w * h before the copy writes into them.
        frame->AllocatePixels();
        std::copy(px.begin(), px.end(), frame->Pixels());
        image->AddFrame(std::move(frame));
    }
    return image;
}

size_t OursEncode(const TGIFImage& image) {
    TMemoryStream out;
    image.SaveToStream(out);
    return out.Bytes().size();
}

size_t GiflibEncode(const Frames& f) {
    Bytes sink;
    // Reserving w * h once avoids most vector regrowth while giflib writes.
    sink.reserve(size_t(f.w) * f.h);
    // A capture-free lambda converts to the plain function pointer EGifOpen expects. It reaches
    // the sink through UserData and reports all n bytes as written.
    auto write = [](GifFileType* gif, const GifByteType* data, int n) -> int {
        auto* s = static_cast<Bytes*>(gif->UserData);
        s->insert(s->end(), data, data + n);
        return n;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, write, &error);
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i) colors[size_t(i)] = GifColorType{uint8_t(i), uint8_t(i), uint8_t(i)};
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    // true selects the GIF89 header, as for our writer's files.
    EGifSetGifVersion(gif, true);
    // Colour resolution 8 and background index 0, with the grey map as the global table.
    EGifPutScreenDesc(gif, f.w, f.h, 8, 0, map);
    for (const Bytes& px : f.pixels) {
        // Each frame covers the whole screen, without interlace or a local map.
        EGifPutImageDesc(gif, 0, 0, f.w, f.h, false, nullptr);
        // EGifPutLine takes a non-const pointer, so the const pixels are cast. Rows are written
        // top to bottom.
        for (int y = 0; y < f.h; ++y) EGifPutLine(gif, const_cast<GifPixelType*>(&px[size_t(y) * f.w]), f.w);
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return sink.size();
}

// The image is built once, outside the loop, so only SaveToStream is timed. The counter reports
// the size from the last iteration.
void BM_Ours(benchmark::State& state, const Frames& (*frames)()) {
    auto image = OurImage(frames());
    size_t bytes = 0;
    for (auto _ : state) bytes = OursEncode(*image);
    state.counters["bytes"] = double(bytes);
}
// Unlike BM_Ours, each timed giflib run also builds its palette and output vector.
void BM_Giflib(benchmark::State& state, const Frames& (*frames)()) {
    size_t bytes = 0;
    for (auto _ : state) bytes = GiflibEncode(frames());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK_CAPTURE(BM_Ours, Picture, Picture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Giflib, Picture, Picture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, Animation, Animation)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Giflib, Animation, Animation)->Unit(benchmark::kMillisecond);

template <typename F>
double BestSeconds(F&& f) {
    // This keeps the fastest of 5 wall-clock runs, so one-off stalls do not inflate the printed
    // ratio.
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Ratios are ours over giflib, so values below 1 mean our encoder was faster or wrote smaller
// files.
void PrintRatios(const char* name, const Frames& f) {
    auto image = OurImage(f);
    size_t ours = 0, theirs = 0;
    const double t1 = BestSeconds([&] { ours = OursEncode(*image); });
    const double t2 = BestSeconds([&] { theirs = GiflibEncode(f); });
    std::printf("%s: ours %.1f ms %zu bytes, giflib %.1f ms %zu bytes; time ratio %.2f, size ratio %.4f\n", name,
                t1 * 1e3, ours, t2 * 1e3, theirs, t1 / t2, double(ours) / double(theirs));
}

} // namespace

int main(int argc, char** argv) {
    // --write-animation=FILE: the animation as a GIF file, for optimize_bench.sh.
    // --write-picture=FILE: the picture as a GIF file, to compare encoder output between builds.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // rfind(prefix, 0) == 0 is a prefix test. substr(16) skips the 16 characters of
        // "--write-picture=".
        if (a.rfind("--write-picture=", 0) == 0) {
            OurImage(Picture())->SaveToFile(a.substr(16));
            return 0;
        }
        if (a.rfind("--write-animation=", 0) == 0) {
            auto image = OurImage(Animation());
            for (int f = 0; f < image->FrameCount(); ++f) {
                auto control = std::make_unique<TGIFGraphicControlExtension>(&image->Frame(f));
                // Each frame gets a graphic control extension with a delay of 4 hundredths of a
                // second before saving. substr(18) skips "--write-animation=".
                control->SetDelayTime(4);
                image->Frame(f).ExtensionItems().AddItem(std::move(control));
            }
            image->SaveToFile(a.substr(18));
            return 0;
        }
    }
    // The custom flags are scanned before Initialize, and the ratio lines are measured separately
    // after all registered runs.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios("picture 4000x3000", Picture());
    PrintRatios("animation 100 x 320x240", Animation());
    benchmark::Shutdown();
    return 0;
}
