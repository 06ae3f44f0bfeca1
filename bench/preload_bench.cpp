// The next picture as the user waits for it: from the Right key to the repainted pane for a
// 4000 x 3000 JPEG that was preloaded while the one before was looked at (goal: one display
// frame, 16 ms), beside the same step with nothing preloaded; then the peak resident memory while
// browsing a folder of 50 such photos, one step at a time and holding the key down.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "mainwindow/main_form.h"
#include "platform/jpeg_image.h"
#include "platform/register_formats.h"
#include "bench/photo_fixture.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/preload_cache.h"
#include "ui/scripted_services.h"
#include "ui/scroll_box.h"

namespace {

using namespace zapic;

constexpr int kPhotos = 50;

// Resident memory of this process in MiB: now, and its peak so far.
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterPictureFormats();
    // The program's settings go to a folder of the run's own, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    // One photo, copied: every file is read and decoded on its own all the same.
    QTemporaryDir dir;
    {
        TJPEGImage jpeg;
        jpeg.Assign(MakePhotoLikePicture(4000, 3000));
        jpeg.SetCompressionQuality(90);
        jpeg.SaveToFile(QFile::encodeName(dir.filePath(QStringLiteral("00.jpg"))).toStdString());
    }
    for (int i = 1; i < kPhotos; ++i)
        QFile::copy(dir.filePath(QStringLiteral("00.jpg")), dir.filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));

    TScriptedServices services;
    auto windows = std::make_unique<TProgramWindows>(services, TStartup{QStringLiteral(ZAPIC_BIN_DIR), QString()});
    TMainForm& form = windows->MainForm();
    form.resize(1280, 800);
    form.show();
    form.activateWindow();
    QTest::qWaitForWindowActive(&form);
    QWidget* viewport = form.ScrollBox1->viewport();
    TPreloadCache& cache = form.Preloads();
    const double baseline = StatusMiB("VmRSS:");
    form.RzDirectoryListBox1->SetDirectory(dir.path());
    form.RzFileListBox1->SetItemIndex(0);
    viewport->repaint();
    form.ScrollBox1->setFocus();

    // Key to paint: the pane repainted into the window's back buffer, as for the screen.
    auto step = [&](Qt::Key key) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(form.ScrollBox1, key);
        viewport->repaint();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    int64_t mostHeld = 0;
    // Forward through the folder, 18 photos a zoom.
    auto measure = [&](const char* zoom) {
        std::vector<double> preloaded, cold;
        for (int i = 0; i < 9; ++i) {
            cache.WaitIdle(); // the user looks at the picture a while
            mostHeld = std::max(mostHeld, cache.HeldBytes());
            preloaded.push_back(step(Qt::Key_Right));
        }
        for (int i = 0; i < 9; ++i) {
            cache.Want({});
            cache.WaitIdle();
            cold.push_back(step(Qt::Key_Right));
        }
        const double p = Median(preloaded), c = Median(cold);
        std::printf("next 4000 x 3000 JPEG at %s, key to painted pane: preloaded %.1f ms (goal 16), "
                    "cold %.1f ms (ratio %.2f)\n",
                    zoom, p, c, p / c);
    };
    measure("100 %");
    form.ZoomClick(form.ZoomFit);
    measure("fit");
    form.ZoomClick(form.Zoom100);

    // Through the folder a step at a time, each once its neighbours are ready, then back with
    // the key held down (no waiting): the preloads that the user outruns must not pile up.
    form.RzFileListBox1->SetItemIndex(0);
    for (int i = 1; i < kPhotos; ++i) {
        cache.WaitIdle();
        mostHeld = std::max(mostHeld, cache.HeldBytes());
        step(Qt::Key_Right);
    }
    for (int i = 1; i < kPhotos; ++i) {
        step(Qt::Key_Left);
        QApplication::processEvents();
    }
    cache.WaitIdle();
    std::printf("browsing %d photos of 4000 x 3000: peak resident memory %.0f MiB (%.0f MiB before the first "
                "picture; the pane's picture 34 MiB), preloads held at most %.0f MiB (cap %.0f MiB)\n",
                kPhotos, StatusMiB("VmHWM:"), baseline, double(mostHeld) / (1 << 20), double(cache.CapBytes()) / (1 << 20));
    return 0;
}
