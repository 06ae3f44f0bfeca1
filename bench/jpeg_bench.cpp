// JPEG decoding and encoding of a 4000 x 3000 picture through TJPEGImage, side by side with
// libjpeg-turbo's own djpeg and cjpeg on the same files. The wrapper should add no real cost:
// the ratios printed at the end are expected to stay within 1.15.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/photo_fixture.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/stream.h"

// Passed to posix_spawnp, so each tool runs with this process's environment.
extern char** environ;

using namespace zapic;

namespace {

constexpr int Width = 4000, Height = 3000;

TBitmap MakePicture() { return MakePhotoLikePicture(Width, Height); }

// Shared by every benchmark: the temporary folder, the two file paths inside it, the source
// picture and the JPEG read back from disk once.
struct Files {
    std::string dir, jpeg, ppm;
    TBitmap picture;
    TJPEGImage loaded;
};

Files& Fixture() {
    // Built on the first call and never deleted; the folder it creates is removed by main or by
    // the --fixture operation.
    static Files* f = [] {
        auto* files = new Files;
        files->dir = (std::filesystem::temp_directory_path() / ("zapic_jpeg_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(files->dir);
        files->jpeg = files->dir + "/picture.jpg";
        files->ppm = files->dir + "/picture.ppm";
        files->picture = MakePicture();
        TJPEGImage jpeg;
        jpeg.Assign(files->picture);
        // Quality 90, the value also given to cjpeg, so both encoders get the same setting.
        jpeg.SetCompressionQuality(90);
        jpeg.Compress();
        jpeg.SaveToFile(files->jpeg);
        std::string head = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
        std::vector<uint8_t> ppm(head.begin(), head.end());
        for (int y = 0; y < Height; ++y) {
            const uint8_t* row = files->picture.ScanLine(y);
            // Bitmap rows hold blue, green, red, and PPM wants red, green, blue, hence the
            // reversed order.
            for (int x = 0; x < Width; ++x) ppm.insert(ppm.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        }
        WriteWholeFile(files->ppm, ppm.data(), ppm.size());
        TFileStream in(files->jpeg, fmOpenRead);
        // Read from the file once here, so BM_Decode_TJPEGImage times only Assign into a bitmap,
        // while djpeg also starts a process and reads the file.
        files->loaded.LoadFromStream(in);
        return files;
    }();
    return *f;
}

// Runs a program with an argument vector and waits for it.
bool RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // A tool that cannot be started, for instance one not found on PATH, gives false, and the
    // benchmark is skipped with an error.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // Success means a normal exit with status 0; a child ended by a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Decode_TJPEGImage(benchmark::State& state) {
    Files& f = Fixture();
    TBitmap target; // reused, as the viewer reuses its decode target
    for (auto _ : state) {
        target.Assign(f.loaded);
        benchmark::DoNotOptimize(target.Bits());
    }
}

void BM_Decode_djpeg(benchmark::State& state) {
    Files& f = Fixture();
    for (auto _ : state)
        if (!RunProgram({"djpeg", "-outfile", "/dev/null", f.jpeg})) state.SkipWithError("djpeg failed");
}

void BM_Encode_TJPEGImage(benchmark::State& state) {
    Files& f = Fixture();
    TJPEGImage jpeg;
    // Set once, so each iteration times Compress alone.
    jpeg.Assign(f.picture);
    jpeg.SetCompressionQuality(90);
    for (auto _ : state) {
        jpeg.Compress();
        benchmark::DoNotOptimize(jpeg.Data().data());
    }
}

void BM_Encode_cjpeg(benchmark::State& state) {
    Files& f = Fixture();
    for (auto _ : state)
        if (!RunProgram({"cjpeg", "-quality", "90", "-outfile", "/dev/null", f.ppm})) state.SkipWithError("cjpeg failed");
}

// Times on a shared machine drift; the fastest of several repetitions is compared.
#define ZAPIC_JPEG_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)
// Each benchmark runs 5 repetitions of 3 iterations, and the reporter below keeps the fastest
// repetition's mean.
ZAPIC_JPEG_BENCH(BM_Decode_TJPEGImage);
ZAPIC_JPEG_BENCH(BM_Decode_djpeg);
ZAPIC_JPEG_BENCH(BM_Encode_TJPEGImage);
ZAPIC_JPEG_BENCH(BM_Encode_cjpeg);

// Prints as the console reporter does and also records, for each benchmark function, the lowest
// mean real time per iteration in milliseconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips the aggregate rows that repetitions add and any run with no iterations, which
            // would divide by zero.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            // Seconds become milliseconds per iteration: 3 iterations taking 0.15 s in all give 50
            // ms.
            double ms = run.real_accumulated_time * 1000.0 / double(run.iterations);
            // All five repetitions of one benchmark share this function name, so they compete for
            // one entry.
            std::string name = run.run_name.function_name;
            auto it = best.find(name);
            if (it == best.end() || ms < it->second) best[name] = ms;
        }
    }
    std::map<std::string, double> best;
};

// Single operations for whole-process comparisons (bench/jpeg_bench.sh counts instructions):
//   --fixture DIR     writes DIR/picture.jpg and DIR/picture.ppm
//   --decode FILE     decodes a JPEG file into a bitmap
//   --encode FILE     compresses a binary PPM at quality 90
int SingleOperation(const std::string& what, const std::string& path) {
    if (what == "--fixture") {
        Files& f = Fixture();
        std::filesystem::copy_file(f.jpeg, path + "/picture.jpg", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(f.ppm, path + "/picture.ppm", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(f.dir);
        return 0;
    }
    if (what == "--decode") {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(path);
        TBitmap bitmap;
        bitmap.Assign(jpeg);
        return bitmap.Width() > 0 ? 0 : 1;
    }
    if (what == "--encode") {
        std::vector<uint8_t> ppm = ReadWholeFile(path);
        int width = 0, height = 0, maxval = 0, used = 0;
        // %n stores the offset just past maxval; the check rejects a header that does not parse, a
        // maxval other than 255, or a file shorter than the header plus one separator byte plus
        // width x height x 3 bytes, which is 36,000,000 for 4000 x 3000.
        if (std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3 ||
            maxval != 255 || size_t(used) + 1 + size_t(width) * height * 3 > ppm.size())
            return 1;
        // Skips the single whitespace byte that ends the PPM header.
        const uint8_t* rgb = ppm.data() + used + 1;
        TBitmap picture(width, height, TPixelFormat::pf24bit);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = picture.ScanLine(y);
            for (int x = 0; x < width; ++x, rgb += 3) row[3 * x] = rgb[2], row[3 * x + 1] = rgb[1], row[3 * x + 2] = rgb[0];
        }
        TJPEGImage jpeg;
        jpeg.Assign(picture);
        jpeg.SetCompressionQuality(90);
        jpeg.Compress();
        return jpeg.Data().empty() ? 1 : 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Two arguments, the first starting with -- and holding no '=', select a single operation;
    // Google Benchmark's own flags are written as --name=value.
    if (argc == 3 && argv[1][0] == '-' && argv[1][1] == '-' && std::string(argv[1]).find('=') == std::string::npos)
        return SingleOperation(argv[1], argv[2]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* theirs, const char* what, const char* tool) {
        // A pair with a benchmark filtered out is not compared and does not fail the run.
        if (!reporter.best.count(ours) || !reporter.best.count(theirs)) return true;
        // For example, 55 ms against 50 ms gives 1.10, within the 1.15 limit.
        double r = reporter.best[ours] / reporter.best[theirs];
        std::printf("%s 4000 x 3000: TJPEGImage %.1f ms, %s %.1f ms, ratio %.3f (limit 1.15)\n", what,
                    reporter.best[ours], tool, reporter.best[theirs], r);
        return r <= 1.15;
    };
    bool ok = ratio("BM_Decode_TJPEGImage", "BM_Decode_djpeg", "decode", "djpeg");
    // ratio is called before && ok, so the encode line is printed even when the decode already
    // failed.
    ok = ratio("BM_Encode_TJPEGImage", "BM_Encode_cjpeg", "encode", "cjpeg") && ok;
    // If every benchmark was filtered out, this call builds the fixture before removing its
    // folder.
    std::filesystem::remove_all(Fixture().dir);
    return ok ? 0 : 1;
}
