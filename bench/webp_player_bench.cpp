// Playing an animated WebP on screen: 100 frames of 500 x 500 with delays of 20 ms, played by
// the player into a shown picture control for 10 s of wall time, at 100 % and at 400 % speed,
// as gif_animation_bench plays a GIF of that size. Reported: CPU time of the whole process (it
// should idle between frames), frames shown, and how far the intervals between frames stray
// from the plan.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/webp_animation_fixture.h"
#include "gif/frame_delay.h"
#include "formats/open_picture.h"
#include "formats/register_picture_formats.h"
#include "platform/animation.h"
#include "platform/stream.h"
#include "ui/animation_player.h"
#include "ui/image_control.h"

namespace {

using namespace zapic;

constexpr int Side = 500, Frames = 100, DelayMs = 20;

const std::string& FixtureFile() {
    static const std::string path = [] {
        const std::vector<uint8_t> bytes = MakeMovingDiscWebP(Side, Frames, DelayMs);
        const std::string p = "/tmp/zapic_webp_player_bench.webp";
        WriteWholeFile(p, bytes.data(), bytes.size());
        return p;
    }();
    return path;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_PlayWebPTenSeconds(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int speed = int(state.range(0));
    // The player waits whole milliseconds: 20 ms plays as 30 ms at 100 %, 7 ms at 400 %.
    const double plannedMs = double(PlayedDelayMs(DelayMs) * 100 / speed);
    QWidget window;
    window.resize(Side, Side);
    TImage image(&window);
    image.setGeometry(0, 0, Side, Side);
    image.SetStretch(true);
    window.show();
    for (auto _ : state) {
        std::unique_ptr<TAnimation> animation = OpenPicture(FixtureFile()).Animation;
        if (!animation || animation->FrameCount() != Frames) {
            state.SkipWithError("the fixture is not a 100-frame animation");
            return;
        }
        TAnimationPlayer player;
        player.SetSpeedPercent(speed);
        std::vector<Clock::time_point> shown;
        int last = -1;
        QObject::connect(&player, &TAnimationPlayer::Changed, [&] {
            if (player.CurrentFrame() == last) return;
            last = player.CurrentFrame();
            shown.push_back(Clock::now());
        });
        image.Picture().Bitmap().Assign(animation->Composed(0));
        const double cpuStart = ProcessCpuSeconds();
        player.AttachAnimation(std::move(animation), image);
        QEventLoop loop;
        QTimer::singleShot(10000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        player.Detach();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        std::vector<double> stray;
        for (size_t i = 1; i < shown.size(); ++i) {
            const double ms = std::chrono::duration<double, std::milli>(shown[i] - shown[i - 1]).count();
            stray.push_back(std::abs(ms - plannedMs));
        }
        std::sort(stray.begin(), stray.end());
        state.counters["cpu_s_per_10s"] = cpu;
        state.counters["frames"] = double(shown.size());
        state.counters["planned_frames"] = 10000.0 / plannedMs;
        state.counters["stray_median_ms"] = stray.empty() ? 0 : stray[stray.size() / 2];
        state.counters["stray_p95_ms"] = stray.empty() ? 0 : stray[stray.size() * 95 / 100];
    }
}
BENCHMARK(BM_PlayWebPTenSeconds)->Arg(100)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    zapic::RegisterPictureFormats();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FixtureFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
