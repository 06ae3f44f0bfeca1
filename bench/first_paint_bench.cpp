// A 6000 x 4000 JPEG opened cold in the main window until its first fitted paint on a
// 1920 x 1080 pane, and at 100 % until its first paint, against a full decode of the same file
// (goal: the fitted first paint at most 0.4 x the full decode). The full decode that follows the
// first paint runs between the timed runs, as it does while a user looks at the picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "app/program.h"
#include "bench/photo_fixture.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/register_formats.h"
#include "platform/stream.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scripted_services.h"
#include "ui/scroll_box.h"

namespace {

using namespace zapic;

QTemporaryDir* gDir;

QString photoPath() { return gDir->filePath(QStringLiteral("photo6000.jpg")); }

void writePhoto(const QString& path) {
    const TBitmap bitmap = MakePhotoLikePicture(6000, 4000);
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SetCompressionQuality(90);
    jpeg.SaveToFile(QFile::encodeName(path).toStdString());
}

void fullDecode() {
    TFileStream stream(QFile::encodeName(photoPath()).toStdString(), fmOpenRead);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    TBitmap bitmap;
    bitmap.Assign(jpeg);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
}

struct Viewer {
    TScriptedServices services;
    std::unique_ptr<TProgramWindows> windows;
    explicit Viewer(bool fit) {
        windows = std::make_unique<TProgramWindows>(services, TStartup{QStringLiteral(ZAPIC_BIN_DIR), QString()});
        TMainForm& form = windows->MainForm();
        form.resize(1000, 700);
        form.show();
        form.ZoomClick(fit ? form.ZoomFit : form.Zoom100);
        form.RzDirectoryListBox1->SetDirectory(gDir->path());
        // A pane of 1920 x 1080, as it is with the photo shown (at 100 %, within its scroll bars).
        openAndPaint();
        settle();
        for (int i = 0; i < 2; ++i) {
            const QSize pane = form.ScrollBox1->viewport()->size();
            form.resize(form.width() + 1920 - pane.width(), form.height() + 1080 - pane.height());
            QCoreApplication::processEvents();
        }
    }
    TMainForm& form() { return windows->MainForm(); }
    // A click on the photo, then the first paint of what the pane shows.
    void openAndPaint() {
        form().RzFileListBox1->SetItemIndex(-1);
        form().RzFileListBox1->SetItemIndex(0);
        QPixmap shown = form().ScrollBox1->viewport()->grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
    // The full decode behind the first paint ends before the next cold open.
    void settle() {
        QElapsedTimer clock;
        clock.start();
        while (form().Image1->ShowingStandIn() && clock.elapsed() < 30000) QTest::qWait(2);
    }
};

void BM_FullDecode(benchmark::State& state) {
    for (auto _ : state) fullDecode();
}
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void firstPaint(benchmark::State& state, bool fit) {
    Viewer viewer(fit);
    for (auto _ : state) {
        viewer.openAndPaint();
        state.PauseTiming();
        viewer.settle();
        state.ResumeTiming();
    }
    state.counters["pane_w"] = viewer.form().ScrollBox1->viewport()->width();
    state.counters["shown_w"] = viewer.form().Image1->Width();
}

void BM_OpenToFittedFirstPaint(benchmark::State& state) { firstPaint(state, true); }
BENCHMARK(BM_OpenToFittedFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenToFirstPaintAt100(benchmark::State& state) { firstPaint(state, false); }
BENCHMARK(BM_OpenToFirstPaintAt100)->Unit(benchmark::kMillisecond)->UseRealTime();

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Median {
    double wall, cpu;
};

// Wall time drifts on a shared machine; the main thread's CPU time shows the work itself.
template <typename F, typename G>
Median median(int runs, F&& timed, G&& between) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        timed();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
        between();
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterPictureFormats();
    QTemporaryDir dir;
    gDir = &dir;
    writePhoto(photoPath());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Median decode = median(7, fullDecode, [] {});
    for (bool fit : {true, false}) {
        Viewer viewer(fit);
        viewer.openAndPaint();
        viewer.settle();
        const Median open = median(7, [&] { viewer.openAndPaint(); }, [&] { viewer.settle(); });
        std::printf("open 6000 x 4000 JPEG to first %s paint on a 1920 x 1080 pane: %.1f ms (cpu %.1f), full decode "
                    "%.1f ms (cpu %.1f): ratio %.2f, cpu ratio %.2f%s\n",
                    fit ? "fitted" : "100 %", open.wall, open.cpu, decode.wall, decode.cpu, open.wall / decode.wall,
                    open.cpu / decode.cpu, fit ? " (at most 0.40)" : "");
    }
    return 0;
}
