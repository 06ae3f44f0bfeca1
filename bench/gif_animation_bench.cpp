// Playing an animation on screen: a 500 x 500, 100-frame GIF with delays of 2 hundredths
// played by a threaded painter for 10 s of wall time, at 100 % and at 400 % speed (the player
// bar's fastest), while the main thread serves its synchronised paints. Reported: CPU time of the whole process (it should idle between
// frames), frames shown, and how far the intervals between frames stray from the plan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "gif/gif_types.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/thread.h"

namespace {

using namespace zapic;

constexpr int Side = 500, Frames = 100, DelayUnits = 2;
// The painter waits at least 3 units of 12 ms, so 2 units play every 36 ms at 100 %.
constexpr double PlannedMsAt100 = (DelayUnits < 3 ? 3 : DelayUnits) * 12.0;

std::unique_ptr<TGIFImage> MakeAnimation() {
    auto gif = std::make_unique<TGIFImage>();
    gif->ScreenHeader().ScreenDescriptor.ScreenWidth = Side;
    gif->ScreenHeader().ScreenDescriptor.ScreenHeight = Side;
    for (int i = 0; i < 256; ++i) gif->GlobalMap().AppendColor(RGB(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
    for (int f = 0; f < Frames; ++f) {
        auto frame = std::make_unique<TGIFSubImage>(gif.get());
        frame->Reposition(0, 0, Side, Side);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) frame->RowAt(y)[x] = uint8_t((x + y + f * 7) & 0xFF);
        if (f == 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->LoopCount = 0;
            frame->ExtensionItems().AddItem(std::move(loop));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetDelayTime(DelayUnits);
        frame->ExtensionItems().AddItem(std::move(control));
        gif->AddFrame(std::move(frame));
    }
    return gif;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_PlayAnimationTenSeconds(benchmark::State& state) {
    auto gif = MakeAnimation();
    TBitmap canvas(Side, Side, TPixelFormat::pf24bit);
    using Clock = std::chrono::steady_clock;
    const int speed = int(state.range(0));
    gif->SpeedPercent = speed;
    const double PlannedMs = PlannedMsAt100 * 100 / speed;
    for (auto _ : state) {
        std::vector<Clock::time_point> shown;
        gif->OnFramePainted = [&](void*) { shown.push_back(Clock::now()); };
        gif->DropScreenBitmap();
        const double cpuStart = ProcessCpuSeconds();
        const auto end = Clock::now() + std::chrono::seconds(10);
        gif->Draw(canvas.Canvas(), Rect(0, 0, Side, Side));
        while (Clock::now() < end) CheckSynchronize(20);
        gif->StopAllPainters();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        std::vector<double> stray;
        for (size_t i = 1; i < shown.size(); ++i) {
            const double ms = std::chrono::duration<double, std::milli>(shown[i] - shown[i - 1]).count();
            stray.push_back(std::abs(ms - PlannedMs));
        }
        std::sort(stray.begin(), stray.end());
        state.counters["cpu_s_per_10s"] = cpu;
        state.counters["frames"] = double(shown.size());
        state.counters["planned_frames"] = 10000.0 / PlannedMs;
        state.counters["stray_median_ms"] = stray.empty() ? 0 : stray[stray.size() / 2];
        state.counters["stray_p95_ms"] = stray.empty() ? 0 : stray[stray.size() * 95 / 100];
    }
    gif->OnFramePainted = nullptr;
}
BENCHMARK(BM_PlayAnimationTenSeconds)->Arg(100)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
