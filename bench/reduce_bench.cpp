// ReduceBitmap on a 4000 x 3000 photo: octree (256 colours) with Floyd-Steinberg, the
// 216-colour cube with nearest colour, and the libimagequant method with nearest colour and
// with Floyd-Steinberg; beside them libimagequant called with its own defaults (speed 4,
// full dithering) and with its defaults but no dithering. Reports the time and the mean error
// per channel of each; bench/reduce_bench.sh sets ImageMagick beside it on the same picture.
//
// Flags of our own (before Google Benchmark's):
//   --photo=FILE.bmp     reduce this picture instead of the built-in synthetic photo
//   --write-photo=FILE   write the synthetic photo as a 24-bit BMP and stop
//   --save-dir=DIR       write each result as DIR/<name>.bmp
//   --once=NAME          run one reduction (octree_fs or cube_nearest) and stop, for callgrind
#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gif/reduce.h"
#include "platform/bitmap.h"

using namespace zapic;

namespace {

// Both are empty unless main sees --photo= or --save-dir=; Photo and Reduce read them later, so
// main must set them before any benchmark runs.
std::string gPhotoFile, gSaveDir;

// Smooth fields of colour, a few hard-edged shapes and a fine grain, as a photograph has.
std::unique_ptr<TBitmap> SyntheticPhoto(int width, int height) {
    // The bitmap stores 3 bytes per pixel in blue, green, red order, which the writes and
    // MeanError's reads below both follow.
    auto bitmap = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    // Each channel's wave is worked out once per column, once per row and once per diagonal x + y.
    // The diagonal table holds width + height entries because x + y reaches at most width + height
    // - 2.
    std::vector<float> fx(size_t(width) * 3), fy(size_t(height) * 3), fxy(size_t(width + height) * 3);
    for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < width; ++x) fx[size_t(x * 3 + c)] = 55.f * std::sin(x / (310.f + 70 * c) + c);
        for (int y = 0; y < height; ++y) fy[size_t(y * 3 + c)] = 45.f * std::cos(y / (260.f - 40 * c) + 2 * c);
        for (int d = 0; d < width + height; ++d) fxy[size_t(d * 3 + c)] = 25.f * std::sin(d / (90.f + 35 * c));
    }
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            // A linear congruential step with a fixed seed, so every run draws the same grain. Its
            // top three bits, 0..7, less 4, give grain in -4..3.
            seed = seed * 1664525u + 1013904223u;
            const float grain = float(int(seed >> 29) - 4);
            // Picks 500 x 400 tiles whose tile column plus tile row is a multiple of 5, less a
            // 60-pixel left margin and a 50-pixel top margin. For example, tile (0, 0) covers x
            // 61..499 and y 51..399.
            const bool shape = (x / 500 + y / 400) % 5 == 0 && x % 500 > 60 && y % 400 > 50;
            for (int c = 0; c < 3; ++c) {
                float v = 128.f + fx[size_t(x * 3 + c)] + fy[size_t(y * 3 + c)] + fxy[size_t((x + y) * 3 + c)] + grain;
                // Inside a shape the field is damped to 40 % and lifted toward red 150, green 60,
                // blue 20.
                if (shape) v = v * 0.4f + (c == 0 ? 150.f : c == 1 ? 60.f : 20.f);
                // Channel c = 0 (red) goes to byte 2 and c = 2 (blue) to byte 0.
                p[2 - c] = uint8_t(std::clamp(v, 0.f, 255.f));
            }
        }
    }
    return bitmap;
}

std::unique_ptr<TBitmap> Photo() {
    if (gPhotoFile.empty()) return SyntheticPhoto(4000, 3000);
    auto bitmap = std::make_unique<TBitmap>();
    // Any picture loaded from a file is converted to 24 bits, the layout MeanError and
    // LibImageQuantDefaults read.
    bitmap->LoadFromFile(gPhotoFile);
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    return bitmap;
}

// Mean absolute difference per colour component, 0..255.
double MeanError(const TBitmap& a, const TBitmap& b) {
    // Packs each palette entry with blue in bits 0..7, green in 8..15 and red in 16..23, matching
    // the photo's byte order. Indices above the palette's size find zero, that is black.
    std::vector<uint32_t> table(256);
    for (size_t i = 0; i < b.ColorTable().size(); ++i) {
        const TRGBQuad& q = b.ColorTable()[i];
        table[i] = q.rgbBlue | q.rgbGreen << 8 | uint32_t(q.rgbRed) << 16;
    }
    uint64_t sum = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const uint8_t* p = a.ScanLine(y);
        const uint8_t* q = b.ScanLine(y);
        for (int x = 0; x < a.Width(); ++x, p += 3) {
            // b is read as one index byte per pixel, q[x], while a is read as three bytes per
            // pixel.
            const uint32_t c = table[q[x]];
            sum += uint32_t(std::abs(p[0] - int(c & 255)) + std::abs(p[1] - int((c >> 8) & 255)) +
                            std::abs(p[2] - int(c >> 16)));
        }
    }
    // The sum counts three channels per pixel. For example, a total of 36,000,000 over 4000 x 3000
    // pixels gives 36e6 / 36e6 = 1.00.
    return double(sum) / (3.0 * a.Width() * a.Height());
}

void Reduce(benchmark::State& state, TColorReduction method, TDitherMode dither, const char* name) {
    // Built on the first call and shared by the four Reduce benchmarks. LibImageQuant keeps its
    // own static, so the photo is built a second time there.
    static std::unique_ptr<TBitmap> photo = Photo();
    std::unique_ptr<TBitmap> result;
    for (auto _ : state) {
        // Only the last iteration's result is kept, for the error measure and the saved file.
        result = ReduceBitmap(*photo, method, dither, 8, nullptr);
        benchmark::DoNotOptimize(result->ScanLine(0));
    }
    const double pixels = double(photo->Width()) * photo->Height();
    // kIsRate divides by the measured time. For example, 12 Mpix times 10 iterations over 5 s
    // reports 24 Mpix/s.
    state.counters["Mpix/s"] = benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["mean_error"] = MeanError(*photo, *result);
    if (!gSaveDir.empty()) result->SaveToFile(gSaveDir + "/" + name + ".bmp");
}

// libimagequant as its own users call it: default attributes, 256 colours, remapped with the
// default dithering (1.0) or none.
std::unique_ptr<TBitmap> LibImageQuantDefaults(const TBitmap& photo, bool dither) {
    const int w = photo.Width(), h = photo.Height();
    // Packed RGBA with no row padding, which is the layout liq_image_create_rgba is given here.
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = photo.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &rgba[(size_t(y) * w + x) * 4];
            // Turns the bitmap's blue, green, red bytes into red, green, blue, with alpha 255 so
            // every pixel is opaque.
            q[0] = p[3 * x + 2], q[1] = p[3 * x + 1], q[2] = p[3 * x], q[3] = 255;
        }
    }
    liq_attr* attr = liq_attr_create();
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
    liq_result* result = nullptr;
    liq_image_quantize(image, attr, &result);
    // This is set on the result before the remap below, because that remap is what applies it.
    liq_set_dithering_level(result, dither ? 1.0f : 0.0f);
    std::vector<uint8_t> indices(size_t(w) * h);
    liq_write_remapped_image(result, image, indices.data(), indices.size());
    const liq_palette* palette = liq_get_palette(result);
    std::vector<TPaletteEntry> entries;
    // Keeps libimagequant's palette order, so the index bytes written by the remap point straight
    // at these entries.
    for (unsigned i = 0; i < palette->count; ++i)
        entries.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b, 0});
    TPaletteHandle handle = CreatePalette(entries);
    auto out = std::make_unique<TBitmap>(w, h, TPixelFormat::pf8bit);
    out->SetPalette(handle.get());
    // The indices are packed w bytes per row; each row is copied to that row's ScanLine.
    for (int y = 0; y < h; ++y) std::copy_n(&indices[size_t(y) * w], w, out->ScanLine(y));
    // Released in the reverse order of creation.
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return out;
}

void LibImageQuant(benchmark::State& state, bool dither, const char* name) {
    static std::unique_ptr<TBitmap> photo = Photo();
    std::unique_ptr<TBitmap> result;
    for (auto _ : state) {
        result = LibImageQuantDefaults(*photo, dither);
        benchmark::DoNotOptimize(result->ScanLine(0));
    }
    state.counters["mean_error"] = MeanError(*photo, *result);
    if (!gSaveDir.empty()) result->SaveToFile(gSaveDir + "/" + name + ".bmp");
}

void BM_ReduceOctree256FloydSteinberg(benchmark::State& state) {
    Reduce(state, rdOctree, dtFloydSteinberg, "octree_fs");
}
void BM_ReduceCube216Nearest(benchmark::State& state) { Reduce(state, rdCube216, dtNearest, "cube_nearest"); }
void BM_ReduceImageQuantNearest(benchmark::State& state) { Reduce(state, rdImageQuant, dtNearest, "iq_nearest"); }
void BM_ReduceImageQuantFloydSteinberg(benchmark::State& state) {
    Reduce(state, rdImageQuant, dtFloydSteinberg, "iq_fs");
}
void BM_LibImageQuantDefaults(benchmark::State& state) { LibImageQuant(state, true, "liq_default"); }
void BM_LibImageQuantDefaultsNoDither(benchmark::State& state) { LibImageQuant(state, false, "liq_nodither"); }

// The octree and cube runs repeat for at least 2 s. The four imagequant runs do exactly two
// iterations each.
BENCHMARK(BM_ReduceOctree256FloydSteinberg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReduceCube216Nearest)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReduceImageQuantNearest)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReduceImageQuantFloydSteinberg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LibImageQuantDefaults)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LibImageQuantDefaultsNoDither)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // Keeps argv[0] and every argument not taken here, so Google Benchmark parses only its own
    // flags.
    std::vector<char*> rest{argv[0]};
    std::string once;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* flag) { return arg.substr(std::strlen(flag)); };
        // A prefix test: rfind starting at 0 can match only at the start.
        if (arg.rfind("--photo=", 0) == 0) {
            gPhotoFile = value("--photo=");
        } else if (arg.rfind("--save-dir=", 0) == 0) {
            gSaveDir = value("--save-dir=");
        } else if (arg.rfind("--once=", 0) == 0) {
            once = value("--once=");
        } else if (arg.rfind("--write-photo=", 0) == 0) {
            // Returns at once, so this ignores --photo= and any flags that follow.
            SyntheticPhoto(4000, 3000)->SaveToFile(value("--write-photo="));
            return 0;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!once.empty()) {
        auto photo = Photo();
        // Any --once= value other than cube_nearest runs the octree with Floyd-Steinberg.
        auto result = once == "cube_nearest" ? ReduceBitmap(*photo, rdCube216, dtNearest, 8, nullptr)
                                             : ReduceBitmap(*photo, rdOctree, dtFloydSteinberg, 8, nullptr);
        std::printf("%s: %d x %d, mean error %.2f\n", once.c_str(), result->Width(), result->Height(),
                    MeanError(*photo, *result));
        return 0;
    }
    // Initialize may rewrite the count and the array as it removes the flags it recognises.
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
