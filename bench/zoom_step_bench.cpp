// Browsing as the user feels it: one Ctrl+wheel zoom step on a 4000 x 3000 photo until the
// pane has repainted (goal: under one display frame, 16 ms), and the next picture by its key
// against opening it by a click in the file list.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/program.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/register_formats.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/scripted_services.h"
#include "ui/scroll_box.h"

namespace {

using namespace zapic;

void writePhoto(const QString& path) {
    TBitmap bitmap(4000, 3000, TPixelFormat::pf24bit);
    uint32_t noise = 12345;
    for (int y = 0; y < 3000; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 4000; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 16) & 15);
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

template <typename F>
double medianMs(int runs, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    QTemporaryDir dir;
    writePhoto(dir.filePath(QStringLiteral("a.jpg")));
    QFile::copy(dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("b.jpg")));

    TScriptedServices services;
    auto windows = std::make_unique<TProgramWindows>(services, TStartup{QStringLiteral(ZAPIC_BIN_DIR), QString()});
    TMainForm& form = windows->MainForm();
    form.resize(1000, 700);
    form.show();
    form.activateWindow();
    QTest::qWaitForWindowActive(&form);
    form.ZoomClick(form.ZoomFit);
    form.RzDirectoryListBox1->SetDirectory(dir.path());
    form.RzFileListBox1->SetItemIndex(0);
    QWidget* viewport = form.ScrollBox1->viewport();
    viewport->grab();

    // In and out by turns around a point off the centre, so every step scrolls as well: from
    // the fitted picture (a reduction of the whole photo) and from 100 %.
    const QPoint at(viewport->width() / 3, viewport->height() / 3);
    auto steps = [&](const char* from) {
        const double zoom = medianMs(41, [&](int i) {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, i % 2 ? -120 : 120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            QPixmap shown = viewport->grab();
            (void)shown.cacheKey();
        });
        std::printf("Ctrl+wheel zoom step on 4000 x 3000 from %s and back, to the repainted pane: %.2f ms (under 16 ms)\n",
                    from, zoom);
    };
    steps("the fit");
    form.ZoomClick(form.Zoom100);
    steps("100 %");

    form.ZoomClick(form.ZoomFit);
    const double click = medianMs(9, [&](int i) {
        form.RzFileListBox1->SetItemIndex(i % 2);
        viewport->grab();
    });
    form.ScrollBox1->setFocus();
    const double key = medianMs(9, [&](int i) {
        QTest::keyClick(form.ScrollBox1, i % 2 ? Qt::Key_Left : Qt::Key_Right);
        viewport->grab();
    });
    std::printf("next picture by its key: %.1f ms, by a click in the list: %.1f ms (ratio %.2f, at most 1.10)\n", key,
                click, key / click);
    return 0;
}
