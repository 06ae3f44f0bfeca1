// Platform bitmaps: BMP decoding and the stretch of a camera-sized picture onto a full-HD
// screen, in both stretch modes. The copy of the same bytes with memcpy is the floor that BMP
// decoding is measured against (ratio = decode time / copy time).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "platform/bitmap.h"
#include "platform/bmp_codec.h"
#include "platform/canvas.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A photo-like picture: smooth gradients with noise, so no path can take a shortcut.
const TBitmap& Photo(TPixelFormat format) {
    static TBitmap pictures[8];
    TBitmap& picture = pictures[int(format) % 8];
    if (picture.Empty()) {
        TBitmap rgb(kWidth, kHeight, TPixelFormat::pf24bit);
        std::mt19937 random(1);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = rgb.ScanLine(y);
            for (int x = 0; x < kWidth; ++x) {
                int noise = int(random() & 15);
                row[3 * x] = uint8_t((x / 16 + noise) & 255);
                row[3 * x + 1] = uint8_t((y / 12 + noise) & 255);
                row[3 * x + 2] = uint8_t(((x + y) / 28 + noise) & 255);
            }
        }
        rgb.SetPixelFormat(format);
        picture = std::move(rgb);
    }
    return picture;
}

const std::vector<uint8_t>& PhotoFile(TPixelFormat format) {
    static std::vector<uint8_t> files[8];
    std::vector<uint8_t>& file = files[int(format) % 8];
    if (file.empty()) {
        TMemoryStream stream;
        Photo(format).SaveToStream(stream);
        file = stream.TakeBytes();
    }
    return file;
}

void BM_BmpDecode(benchmark::State& state) {
    const auto format = TPixelFormat(state.range(0));
    TMemoryStream stream(PhotoFile(format));
    TBitmap bitmap;
    for (auto _ : state) {
        stream.SetPosition(0);
        bitmap.LoadFromStream(stream);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.Size());
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BmpDecode)->Arg(int(TPixelFormat::pf24bit))->Arg(int(TPixelFormat::pf8bit))->Unit(benchmark::kMillisecond);

// The floor: the pixel bytes copied into fresh memory, as a decoder must at least do.
void BM_BmpDecodeFloorMemcpy(benchmark::State& state) {
    const std::vector<uint8_t>& file = PhotoFile(TPixelFormat::pf24bit);
    for (auto _ : state) {
        std::vector<uint8_t> copy(file.size());
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_BmpDecodeFloorMemcpy)->Unit(benchmark::kMillisecond);

void BM_StretchTo1080p(benchmark::State& state) {
    const auto mode = TStretchMode(state.range(0));
    const auto format = TPixelFormat(state.range(1));
    const TBitmap& source = Photo(format);
    // The screen's back buffer is kept between paints, as the viewer keeps it.
    TBitmap screen(1920, 1080, TPixelFormat::pf24bit);
    screen.Canvas().StretchMode = mode;
    for (auto _ : state) {
        screen.Canvas().StretchCopy(Rect(0, 0, 1920, 1080), source, Rect(0, 0, kWidth, kHeight));
        benchmark::DoNotOptimize(screen.Bits());
    }
    state.SetLabel(std::string(mode == TStretchMode::smNearest ? "nearest" : "smooth") + ", " +
                   std::to_string(BitsPerPixel(format)) + "-bit source");
}
BENCHMARK(BM_StretchTo1080p)
    ->Args({int(TStretchMode::smNearest), int(TPixelFormat::pf24bit)})
    ->Args({int(TStretchMode::smSmooth), int(TPixelFormat::pf24bit)})
    ->Args({int(TStretchMode::smNearest), int(TPixelFormat::pf8bit)})
    ->Args({int(TStretchMode::smSmooth), int(TPixelFormat::pf8bit)})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
