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

#include "bench/photo_fixture.h"
#include "bench/ratio_reporter.h"
#include "platform/jxl_image.h"
#include "platform/png_image.h"
#include "platform/stream.h"
#include "platform/webp_image.h"

using namespace zapic;

namespace {

constexpr int Width = 4000, Height = 3000;

// Top-down RGB rows of the picture, as the encoders take them.
std::vector<uint8_t> RGBRows(const TBitmap& b) {
    std::vector<uint8_t> rows(size_t(Width) * Height * 3);
    for (int y = 0; y < Height; ++y) {
        const uint8_t* in = b.ScanLine(y);
        uint8_t* out = rows.data() + size_t(y) * Width * 3;
        for (int x = 0; x < Width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
    }
    return rows;
}

std::vector<uint8_t> EncodeJXL(const std::vector<uint8_t>& rgb) {
    JxlEncoderPtr enc = JxlEncoderMake(nullptr);
    JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get());
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = Width, info.ysize = Height, info.bits_per_sample = 8, info.num_color_channels = 3;
    JxlEncoderSetBasicInfo(enc.get(), &info);
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    JxlEncoderSetColorEncoding(enc.get(), &srgb);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3);
    JxlEncoderSetFrameDistance(settings, 1.0f);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size());
    JxlEncoderCloseInput(enc.get());
    std::vector<uint8_t> out(1 << 20);
    uint8_t* next = out.data();
    size_t avail = out.size();
    while (JxlEncoderProcessOutput(enc.get(), &next, &avail) == JXL_ENC_NEED_MORE_OUTPUT) {
        size_t used = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    out.resize(size_t(next - out.data()));
    return out;
}

struct Files {
    std::vector<uint8_t> png, webp, jxl;
};

const Files& Fixture() {
    static Files* files = [] {
        auto* f = new Files;
        TBitmap picture = MakePhotoLikePicture(Width, Height);
        TPNGImage png;
        png.Assign(picture);
        TMemoryStream out;
        png.SaveToStream(out);
        f->png = out.TakeBytes();
        const std::vector<uint8_t> rgb = RGBRows(picture);
        uint8_t* webp = nullptr;
        size_t size = WebPEncodeRGB(rgb.data(), Width, Height, Width * 3, 90, &webp);
        f->webp.assign(webp, webp + size);
        WebPFree(webp);
        f->jxl = EncodeJXL(rgb);
        return f;
    }();
    return *files;
}

template <typename Image>
void Ours(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        TMemoryStream in(bytes);
        Image image;
        image.LoadFromStream(in);
        if (image.Width() != Width) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(image.Bitmap().Bits());
    }
}

void BM_Zapic_PNG(benchmark::State& state) { Ours<TPNGImage>(state, Fixture().png); }
void BM_Zapic_WebP(benchmark::State& state) { Ours<TWebPImage>(state, Fixture().webp); }
void BM_Zapic_JXL(benchmark::State& state) { Ours<TJXLImage>(state, Fixture().jxl); }

// libpng's simplified reader, into one buffer of BGR rows.
void BM_libpng_PNG(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Fixture().png;
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        image.format = PNG_FORMAT_BGR;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_libwebp_WebP(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Fixture().webp;
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* pixels = WebPDecodeBGR(bytes.data(), bytes.size(), &w, &h);
        benchmark::DoNotOptimize(pixels);
        WebPFree(pixels);
    }
}

// libjxl's decoder with its thread runner, into one buffer of RGB rows.
void BM_libjxl_JXL(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Fixture().jxl;
    JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    for (auto _ : state) {
        JxlDecoderPtr dec = JxlDecoderMake(nullptr);
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get());
        JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size());
        JxlDecoderCloseInput(dec.get());
        const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        std::vector<uint8_t> pixels;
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

#define ZAPIC_FORMAT_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)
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
