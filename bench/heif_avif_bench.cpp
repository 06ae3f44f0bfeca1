// AVIF and HEIC decoding of a 4000 x 3000 picture through TAVIFImage and THEIFImage, side by
// side with each library's own decode loop on the same bytes (parse, decode, convert to 8-bit
// RGB). The files need neither a turn nor a colour conversion, so the ratios show what our
// glue costs; the goal is at most 1.1.
#include <benchmark/benchmark.h>

#include <avif/avif.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/format_files.h"
#include "bench/ratio_reporter.h"
#include "platform/avif_image.h"
#include "platform/heif_image.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

using bench_files::AvifFile;
using bench_files::HeicFile;
using bench_files::Threads;

void BM_Zapic_AVIF4000x3000(benchmark::State& state) {
    const std::vector<uint8_t>& file = AvifFile();
    for (auto _ : state) {
        TMemoryStream stream(file);
        TAVIFImage avif;
        avif.LoadFromStream(stream);
        benchmark::DoNotOptimize(avif.Bitmap().Bits());
    }
}

void BM_Libavif_AVIF4000x3000(benchmark::State& state) {
    const std::vector<uint8_t>& file = AvifFile();
    for (auto _ : state) {
        avifDecoder* decoder = avifDecoderCreate();
        decoder->maxThreads = Threads();
        avifImage* image = avifImageCreateEmpty();
        if (avifDecoderReadMemory(decoder, image, file.data(), file.size()) != AVIF_RESULT_OK)
            state.SkipWithError("libavif failed");
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.depth = 8;
        rgb.format = AVIF_RGB_FORMAT_RGB;
        avifRGBImageAllocatePixels(&rgb);
        avifImageYUVToRGB(image, &rgb);
        benchmark::DoNotOptimize(rgb.pixels);
        avifRGBImageFreePixels(&rgb);
        avifImageDestroy(image);
        avifDecoderDestroy(decoder);
    }
}

void BM_Zapic_HEIC4000x3000(benchmark::State& state) {
    const std::vector<uint8_t>& file = HeicFile();
    for (auto _ : state) {
        TMemoryStream stream(file);
        THEIFImage heif;
        heif.LoadFromStream(stream);
        benchmark::DoNotOptimize(heif.Bitmap().Bits());
    }
}

void BM_Libheif_HEIC4000x3000(benchmark::State& state) {
    const std::vector<uint8_t>& file = HeicFile();
    for (auto _ : state) {
        heif_context* context = heif_context_alloc();
        heif_context_set_max_decoding_threads(context, Threads());
        heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr);
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(context, &handle);
        heif_image* image = nullptr;
        heif_error e = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
        if (e.code != heif_error_Ok) state.SkipWithError("libheif failed");
        int stride = 0;
        benchmark::DoNotOptimize(heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride));
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

// Several decodes each. The CPU time is that of the whole process, the decoders' own threads
// included: on a shared machine it is the steadier measure of the two.
#define ZAPIC_HEIF_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5)
ZAPIC_HEIF_BENCH(BM_Zapic_AVIF4000x3000);
ZAPIC_HEIF_BENCH(BM_Libavif_AVIF4000x3000);
ZAPIC_HEIF_BENCH(BM_Zapic_HEIC4000x3000);
ZAPIC_HEIF_BENCH(BM_Libheif_HEIC4000x3000);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("files: AVIF %zu bytes, HEIC %zu bytes\n", AvifFile().size(), HeicFile().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Libavif", "libavif", {"AVIF4000x3000"});
    reporter.PrintRatios("Libheif", "libheif", {"HEIC4000x3000"});
    benchmark::Shutdown();
    return 0;
}
