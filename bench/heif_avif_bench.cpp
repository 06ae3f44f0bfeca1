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

#include "bench/photo_fixture.h"
#include "bench/ratio_reporter.h"
#include "platform/avif_image.h"
#include "platform/heif_image.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

constexpr int Width = 4000, Height = 3000;

// The same thread count our decoders give the libraries.
int Threads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

const TBitmap& Picture() {
    static const TBitmap picture = MakePhotoLikePicture(Width, Height);
    return picture;
}

const std::vector<uint8_t>& AvifFile() {
    static const std::vector<uint8_t> file = [] {
        const TBitmap& p = Picture();
        avifImage* image = avifImageCreate(Width, Height, 8, AVIF_PIXEL_FORMAT_YUV420);
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_BGR;
        avifRGBImageAllocatePixels(&rgb);
        for (int y = 0; y < Height; ++y) std::copy_n(p.ScanLine(y), Width * 3, rgb.pixels + size_t(y) * rgb.rowBytes);
        avifImageRGBToYUV(image, &rgb);
        avifRGBImageFreePixels(&rgb);
        avifEncoder* encoder = avifEncoderCreate();
        encoder->speed = AVIF_SPEED_FASTEST;
        encoder->maxThreads = Threads();
        encoder->minQuantizer = encoder->maxQuantizer = 24;
        avifRWData out = AVIF_DATA_EMPTY;
        if (avifEncoderWrite(encoder, image, &out) != AVIF_RESULT_OK) std::fprintf(stderr, "AVIF encoding failed\n");
        std::vector<uint8_t> bytes(out.data, out.data + out.size);
        avifRWDataFree(&out);
        avifEncoderDestroy(encoder);
        avifImageDestroy(image);
        return bytes;
    }();
    return file;
}

heif_error Append(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

const std::vector<uint8_t>& HeicFile() {
    static const std::vector<uint8_t> file = [] {
        const TBitmap& p = Picture();
        heif_context* context = heif_context_alloc();
        heif_encoder* encoder = nullptr;
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
        heif_encoder_set_lossy_quality(encoder, 85);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        heif_image* image = nullptr;
        heif_image_create(Width, Height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, Width, Height, 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < Height; ++y) {
            const uint8_t* in = p.ScanLine(y);
            uint8_t* out = plane + size_t(y) * size_t(stride);
            for (int x = 0; x < Width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
        }
        heif_error e = heif_context_encode_image(context, image, encoder, nullptr, nullptr);
        if (e.code != heif_error_Ok) std::fprintf(stderr, "HEIC encoding failed: %s\n", e.message);
        std::vector<uint8_t> bytes;
        heif_writer writer{1, Append};
        heif_context_write(context, &writer, &bytes);
        heif_image_release(image);
        heif_encoder_release(encoder);
        heif_context_free(context);
        return bytes;
    }();
    return file;
}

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
