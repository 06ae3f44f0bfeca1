// The main window's costs as a user feels them: a 4000 x 3000 JPEG clicked in the file list
// until its first fitted paint, against decoding the same file alone; and listing a folder of
// 10,000 files with its count in the status bar.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "app/program.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/stream.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scripted_services.h"
#include "ui/scroll_box.h"
#include "ui/status_bar.h"

namespace {

using namespace zapic;

QTemporaryDir* gPhotoDir;
QTemporaryDir* gManyDir;

QString photoPath() { return gPhotoDir->filePath(QStringLiteral("photo.jpg")); }

void writePhoto(const QString& path) {
    // Smooth gradients with some texture, so that the data compresses like a photograph.
    TBitmap bitmap(4000, 3000, TPixelFormat::pf24bit);
    uint32_t noise = 12345;
    for (int y = 0; y < 3000; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 4000; ++x) {
            noise = noise * 1103515245u + 12345u;
            int n = int((noise >> 16) & 15);
            row[3 * x] = uint8_t((x / 16 + n) & 255);
            row[3 * x + 1] = uint8_t((y / 12 + n) & 255);
            row[3 * x + 2] = uint8_t(((x + y) / 28 + n) & 255);
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SetCompressionQuality(90);
    jpeg.SaveToFile(QFile::encodeName(path).toStdString());
}

void decodeAlone() {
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
    Viewer() {
        windows = std::make_unique<TProgramWindows>(services, TStartup{QStringLiteral(ZAPIC_BIN_DIR), QString()});
        TMainForm& form = windows->MainForm();
        form.resize(1000, 700);
        form.show();
        form.ZoomClick(form.ZoomFit);
        form.RzDirectoryListBox1->SetDirectory(gPhotoDir->path());
    }
    // A click on the photo, then the first paint of what the pane shows.
    void openAndPaint() {
        TMainForm& form = windows->MainForm();
        form.RzFileListBox1->SetItemIndex(-1);
        form.RzFileListBox1->SetItemIndex(0);
        QPixmap shown = form.ScrollBox1->viewport()->grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
};

void BM_JpegDecodeAlone(benchmark::State& state) {
    for (auto _ : state) decodeAlone();
}
BENCHMARK(BM_JpegDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFileToFittedPaint(benchmark::State& state) {
    Viewer viewer;
    for (auto _ : state) viewer.openAndPaint();
    state.counters["percent"] = double(viewer.windows->MainForm().Image1->Width()) / 40.0;
}
BENCHMARK(BM_LoadFileToFittedPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FittedPaintOnly(benchmark::State& state) {
    Viewer viewer;
    viewer.openAndPaint();
    TMainForm& form = viewer.windows->MainForm();
    for (auto _ : state) {
        QPixmap shown = form.ScrollBox1->viewport()->grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
}
BENCHMARK(BM_FittedPaintOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListTenThousandFiles(benchmark::State& state) {
    Viewer viewer;
    TMainForm& form = viewer.windows->MainForm();
    for (auto _ : state) {
        form.RzDirectoryListBox1->SetDirectory(gManyDir->path());
        form.RzFileListBox1->FinishListing();
        benchmark::DoNotOptimize(form.StatusBar1->PanelText(2));
        form.RzDirectoryListBox1->SetDirectory(gPhotoDir->path());
    }
    state.counters["listed"] = 10000;
}
BENCHMARK(BM_ListTenThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Median {
    double wall, cpu;
};

// Wall time drifts on a shared machine; the main thread's CPU time shows the work itself.
template <typename F>
Median median(int runs, F&& f) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        double cpuStart = threadCpuMs();
        timer.start();
        f();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows write their settings when they close: to a folder of the run's own, not the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterPictureFormats();
    QTemporaryDir photoDir, manyDir;
    gPhotoDir = &photoDir;
    gManyDir = &manyDir;
    writePhoto(photoPath());
    for (int i = 0; i < 10000; ++i) {
        QFile file(manyDir.filePath(QStringLiteral("img%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratio the viewer promises: a click to the first fitted paint against the decode alone.
    Viewer viewer;
    viewer.openAndPaint();
    decodeAlone();
    const Median decode = median(7, decodeAlone);
    const Median open = median(7, [&] { viewer.openAndPaint(); });
    TMainForm& form = viewer.windows->MainForm();
    const Median list = median(7, [&] {
        form.RzDirectoryListBox1->SetDirectory(manyDir.path());
        form.RzFileListBox1->FinishListing();
    });
    std::printf("open 4000 x 3000 JPEG to first fitted paint: %.1f ms (cpu %.1f), decode alone %.1f ms (cpu %.1f): "
                "ratio %.2f, cpu ratio %.2f (at most 1.30)\n",
                open.wall, open.cpu, decode.wall, decode.cpu, open.wall / decode.wall, open.cpu / decode.cpu);
    std::printf("list and count 10,000 files: %.1f ms (cpu %.1f) (under 500 ms)\n", list.wall, list.cpu);
    return 0;
}
