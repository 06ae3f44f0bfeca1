// Deep pictures against 8-bit ones of the same size through the same library and class: a
// 6000 x 4000 TIFF of 16-bit samples against the same picture in 8 bits (uncompressed, and
// Deflate with the horizontal predictor), and a 10-bit PQ AVIF in BT.2020 (tone-mapped) against
// an 8-bit sRGB AVIF. The goal: the deep picture takes at most 1.2 x the CPU time.
#include <benchmark/benchmark.h>

#include <avif/avif.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/photo_fixture.h"
#include "bench/ratio_reporter.h"
#include "platform/avif_image.h"
#include "platform/stream.h"
#include "platform/tiff_image.h"

using namespace zapic;

namespace {

// Every TIFF and AVIF here has these dimensions, so a deep file and its 8-bit partner differ only
// in depth, compression and colour tags.
constexpr int Width = 6000, Height = 4000;

// Built on the first call and shared afterwards, so each file encodes the same pixels; the
// generators below read 3 bytes per pixel from its rows.
const TBitmap& Picture() {
    static const TBitmap picture = MakePhotoLikePicture(Width, Height);
    return picture;
}

// The photo at 8 or 16 bits; at 16 the low byte carries grain of its own, as a camera's does.
std::vector<uint8_t> TiffFile(int bits, int compression) {
    // The name carries the bit depth, and the file only exists between writing and reading back,
    // because libtiff writes to a path.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zapic_deep_bench_" + std::to_string(bits) + ".tif")).string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, Height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // The horizontal predictor is set only with Deflate; an uncompressed file gets no predictor
    // tag.
    if (compression != COMPRESSION_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // 4000 rows in strips of 32 make 125 strips.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 32);
    // One row of samples: 6000 x 3 x 2 = 36,000 bytes at 16 bits, or 18,000 at 8.
    std::vector<uint8_t> row(size_t(Width) * 3 * size_t(bits / 8));
    uint32_t seed = 777;
    for (int y = 0; y < Height; ++y) {
        const uint8_t* in = Picture().ScanLine(y);
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Sample c takes byte 2 - c of the pixel, so the bitmap's third byte becomes the
                // first TIFF sample.
                const int v = in[3 * x + 2 - c];
                if (bits == 8) {
                    row[3 * size_t(x) + size_t(c)] = uint8_t(v);
                } else {
                    // The linear congruential step gives the grain; seed >> 24 is 0..255, so the
                    // grain runs from -128 to 127.
                    seed = seed * 1664525 + 1013904223;
                    // v * 257 maps 0..255 onto 0..65535 exactly. For v = 100 that is 25,700, and
                    // with grain the sample is 25,572..25,827; the clamp catches v = 0 with
                    // negative grain and v = 255 with positive grain.
                    const uint16_t deep = uint16_t(std::clamp(v * 257 + int(seed >> 24) - 128, 0, 65535));
                    reinterpret_cast<uint16_t*>(row.data())[3 * size_t(x) + size_t(c)] = deep;
                }
            }
        // Sample plane 0, since the samples are interleaved (PLANARCONFIG_CONTIG).
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tiff);
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::filesystem::remove(path);
    return bytes;
}

// The cache is indexed by [bits == 16][deflate], so each of the four files is encoded once, and
// its size is printed on that first request.
const std::vector<uint8_t>& Tiff(int bits, bool deflate) {
    static std::vector<uint8_t> files[2][2];
    std::vector<uint8_t>& f = files[bits == 16][deflate];
    if (f.empty()) {
        f = TiffFile(bits, deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
        std::printf("file: TIFF, %d bits%s, %zu bytes\n", bits, deflate ? ", Deflate" : "", f.size());
    }
    return f;
}

// A fresh stream and image each iteration, so no decoded state carries over between runs.
void OpenTiff(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        TMemoryStream stream(file);
        TTIFFImage tiff;
        tiff.LoadFromStream(stream);
        benchmark::DoNotOptimize(tiff.Bitmap().Bits());
    }
}

void BM_Zapic_TIFFUncompressed(benchmark::State& state) { OpenTiff(state, Tiff(16, false)); }
void BM_EightBit_TIFFUncompressed(benchmark::State& state) { OpenTiff(state, Tiff(8, false)); }
void BM_Zapic_TIFFDeflate(benchmark::State& state) { OpenTiff(state, Tiff(16, true)); }
void BM_EightBit_TIFFDeflate(benchmark::State& state) { OpenTiff(state, Tiff(8, true)); }

// The photo as an AVIF: 8-bit sRGB, or 10-bit PQ in BT.2020 (the photo's levels as PQ signals),
// 4:2:0, the same quantiser.
std::vector<uint8_t> AvifFile(bool hdr) {
    const int depth = hdr ? 10 : 8;
    avifImage* image = avifImageCreate(Width, Height, uint32_t(depth), AVIF_PIXEL_FORMAT_YUV420);
    // Only the deep file gets the BT.2020 primaries, PQ transfer and BT.2020 matrix; the 8-bit
    // file keeps the library's defaults.
    if (hdr) {
        image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT2020;
        image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084;
        image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT2020_NCL;
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    // The RGB buffer's depth matches the image, so at 10 bits each sample is a uint16_t.
    rgb.depth = uint32_t(depth);
    rgb.format = AVIF_RGB_FORMAT_RGB;
    avifRGBImageAllocatePixels(&rgb);
    for (int y = 0; y < Height; ++y) {
        const uint8_t* in = Picture().ScanLine(y);
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = in[3 * x + 2 - c];
                // v * 1023 / 255 stretches the 8-bit level to a 10-bit code: 255 gives 1023 and
                // 128 gives 513. Tagged as PQ, these codes are read as PQ signals.
                if (hdr) reinterpret_cast<uint16_t*>(rgb.pixels + size_t(y) * rgb.rowBytes)[3 * x + c] = uint16_t(v * 1023 / 255);
                else rgb.pixels[size_t(y) * rgb.rowBytes + size_t(3 * x + c)] = uint8_t(v);
            }
    }
    // The RGB pixels are converted to the image's 4:2:0 YUV planes, after which the RGB buffer is
    // no longer needed.
    avifImageRGBToYUV(image, &rgb);
    avifRGBImageFreePixels(&rgb);
    avifEncoder* encoder = avifEncoderCreate();
    encoder->speed = AVIF_SPEED_FASTEST;
    // hardware_concurrency may return 0; the clamp keeps the thread count between 1 and 8.
    encoder->maxThreads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // A single fixed quantiser of 24 for both files, so quality settings do not differ between the
    // pair.
    encoder->minQuantizer = encoder->maxQuantizer = 24;
    avifRWData out = AVIF_DATA_EMPTY;
    if (avifEncoderWrite(encoder, image, &out) != AVIF_RESULT_OK) std::fprintf(stderr, "AVIF encoding failed\n");
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    avifRWDataFree(&out);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    std::printf("file: AVIF, %s, %zu bytes\n", hdr ? "10 bits PQ" : "8 bits", bytes.size());
    return bytes;
}

const std::vector<uint8_t>& Avif(bool hdr) {
    static std::vector<uint8_t> files[2];
    std::vector<uint8_t>& f = files[hdr];
    if (f.empty()) f = AvifFile(hdr);
    return f;
}

void OpenAvif(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        TMemoryStream stream(file);
        TAVIFImage avif;
        avif.LoadFromStream(stream);
        benchmark::DoNotOptimize(avif.Bitmap().Bits());
    }
}

void BM_Zapic_AVIF(benchmark::State& state) { OpenAvif(state, Avif(true)); }
void BM_EightBit_AVIF(benchmark::State& state) { OpenAvif(state, Avif(false)); }

// Five fixed iterations each; process CPU time counts every thread a decoder starts, and wall time
// is reported alongside it.
#define ZAPIC_DEEP_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5)
ZAPIC_DEEP_BENCH(BM_EightBit_TIFFUncompressed);
ZAPIC_DEEP_BENCH(BM_Zapic_TIFFUncompressed);
ZAPIC_DEEP_BENCH(BM_EightBit_TIFFDeflate);
ZAPIC_DEEP_BENCH(BM_Zapic_TIFFDeflate);
ZAPIC_DEEP_BENCH(BM_EightBit_AVIF);
ZAPIC_DEEP_BENCH(BM_Zapic_AVIF);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // After the runs, the reporter is asked for the ratios of the runs named by these three
    // suffixes against their EightBit partners.
    reporter.PrintRatios("EightBit", "8-bit", {"TIFFUncompressed", "TIFFDeflate", "AVIF"});
    benchmark::Shutdown();
    return 0;
}
