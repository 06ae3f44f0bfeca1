// Decoding a 4000 x 3000 picture as PNG, lossy WebP and JPEG XL through our picture classes
// (with the orientation and colour steps, on files that need neither) against each library's
// own decode loop on the same bytes. Goal: every ratio at most 1.1.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "bench/format_files.h"
#include "bench/ratio_reporter.h"
#include "platform/jxl_image.h"
#include "platform/png_image.h"
#include "platform/stream.h"
#include "platform/webp_image.h"

using namespace zapic;

namespace {

using bench_files::Height;
using bench_files::Width;

struct Files {
    const std::vector<uint8_t>&png, &webp, &jxl;
};

// A function-local static, so the three files are built once, on the first call. main calls this
// before any run, so building them is never inside a timed loop.
const Files& Fixture() {
    static const Files files{bench_files::PngFile(), bench_files::WebpFile(), bench_files::JxlFile()};
    return files;
}

template <typename Image>
void Ours(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    // Each iteration makes a fresh stream and image, so the time covers a whole decode from the
    // raw bytes, including setting up the object.
    for (auto _ : state) {
        TMemoryStream in(bytes);
        Image image;
        image.LoadFromStream(in);
        // This compares the width against the fixture's 4000 columns. A decode that fails or stops
        // early marks the benchmark as failed, so it does not show a fast time.
        if (image.Width() != Width) state.SkipWithError("wrong size");
        // This keeps the pixel pointer observable, so the compiler cannot drop the decode as
        // unused work.
        benchmark::DoNotOptimize(image.Bitmap().Bits());
    }
}

// The three wrappers feed the same byte vectors that the matching library loops below decode.
void BM_Zapic_PNG(benchmark::State& state) { Ours<TPNGImage>(state, Fixture().png); }
void BM_Zapic_WebP(benchmark::State& state) { Ours<TWebPImage>(state, Fixture().webp); }
void BM_Zapic_JXL(benchmark::State& state) { Ours<TJXLImage>(state, Fixture().jxl); }

// libpng's simplified reader, into one buffer of BGR rows.
void BM_libpng_PNG(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Fixture().png;
    for (auto _ : state) {
        png_image image;
        // The simplified reader needs the whole struct zeroed before the version is set. Without
        // this, fields left unset would hold stack garbage.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // The output format can only be chosen after begin_read has filled in the header. BGR
        // gives 3 bytes per pixel.
        image.format = PNG_FORMAT_BGR;
        // At 4000 x 3000 in BGR, this buffer is 36,000,000 bytes, allocated fresh in each
        // iteration.
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        // A row stride of 0 lets libpng use the packed stride of width times 3. Passing null
        // background and colormap fits an 8-bit BGR output.
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_libwebp_WebP(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Fixture().webp;
    for (auto _ : state) {
        int w = 0, h = 0;
        // libwebp allocates the pixel buffer itself and fills in w and h. It is freed in the same
        // iteration, so memory does not grow across runs.
        uint8_t* pixels = WebPDecodeBGR(bytes.data(), bytes.size(), &w, &h);
        benchmark::DoNotOptimize(pixels);
        WebPFree(pixels);
    }
}

// libjxl's decoder with its thread runner, into one buffer of RGB rows.
void BM_libjxl_JXL(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Fixture().jxl;
    // The worker pool is made once, outside the timed loop, so thread start-up is not measured. A
    // new decoder is made in each iteration.
    JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    for (auto _ : state) {
        JxlDecoderPtr dec = JxlDecoderMake(nullptr);
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get());
        JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size());
        // Closing the input declares that all the bytes are present. So NEED_MORE_INPUT can only
        // mean a truncated file, and the loop treats it as the end.
        JxlDecoderCloseInput(dec.get());
        // This requests 3 interleaved uint8 channels in native order with no row alignment, which
        // is 36,000,000 bytes for 4000 x 3000.
        const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        std::vector<uint8_t> pixels;
        // The BASIC_INFO event matches none of the branches, so the loop simply calls ProcessInput
        // again. The buffer is supplied when the decoder asks for it.
        for (;;) {
            JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
            if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                size_t size = 0;
                JxlDecoderImageOutBufferSize(dec.get(), &format, &size);
                pixels.resize(size);
                JxlDecoderSetImageOutBuffer(dec.get(), &format, pixels.data(), pixels.size());
            } else if (status == JXL_DEC_FULL_IMAGE || status == JXL_DEC_SUCCESS || status == JXL_DEC_ERROR ||
                       status == JXL_DEC_NEED_MORE_INPUT) {
                break;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

// The CPU time is the whole process's: libjxl decodes on threads of its own.
#define ZAPIC_FORMAT_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5)
// Exactly 5 iterations each, timed by wall clock. CPU time is counted over the whole process.
ZAPIC_FORMAT_BENCH(BM_Zapic_PNG);
ZAPIC_FORMAT_BENCH(BM_libpng_PNG);
ZAPIC_FORMAT_BENCH(BM_Zapic_WebP);
ZAPIC_FORMAT_BENCH(BM_libwebp_WebP);
ZAPIC_FORMAT_BENCH(BM_Zapic_JXL);
ZAPIC_FORMAT_BENCH(BM_libjxl_JXL);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("goal: each ratio at most 1.1\n");
    reporter.PrintRatios("libpng", "libpng", {"PNG"});
    reporter.PrintRatios("libwebp", "libwebp", {"WebP"});
    reporter.PrintRatios("libjxl", "libjxl", {"JXL"});
    benchmark::Shutdown();
    return 0;
}
