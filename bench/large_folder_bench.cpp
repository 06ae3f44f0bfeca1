// A photo opened from the command line in a folder of 100,000 files: the time until it is
// painted, and the longest the window is kept from its events until the file list has the
// whole folder with the photo selected (goal: the window never waits for the folder).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "app/program.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/register_formats.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scripted_services.h"

namespace {

using namespace zapic;

constexpr int kFiles = 100000;

class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& clock) : clock_(clock) {}
    double at = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && at < 0) at = double(clock_.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    const QElapsedTimer& clock_;
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The last folder is remembered in the settings: they go to a folder of the run's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterPictureFormats();
    QTemporaryDir dir;
    {
        TBitmap bitmap(1600, 1200, TPixelFormat::pf24bit);
        for (int y = 0; y < 1200; ++y) std::fill_n(bitmap.ScanLine(y), 1600 * 3, uint8_t(y / 5));
        TJPEGImage jpeg;
        jpeg.Assign(bitmap);
        jpeg.SaveToFile(QFile::encodeName(dir.filePath(QStringLiteral("img50000a.jpg"))).toStdString());
    }
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("img%1.jpg").arg(i)));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::close(fd);
    }

    QElapsedTimer clock;
    clock.start();
    TScriptedServices services;
    TStartup startup{QStringLiteral(ZAPIC_BIN_DIR), QString()};
    startup.FirstArgument = dir.filePath(QStringLiteral("img50000a.jpg"));
    auto windows = std::make_unique<TProgramWindows>(services, startup);
    TMainForm& form = windows->MainForm();
    FirstPaint firstPaint(clock);
    form.Image1->installEventFilter(&firstPaint);
    form.resize(1000, 700);
    form.show();

    // The longest time between two turns of the event loop, from the first paint on; on a busy
    // machine the wall time counts the waits for a core as well, the thread's CPU time does not.
    double last = -1, longest = 0, longestFrom = 0, listedAt = -1, lastCpu = -1, longestCpu = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (firstPaint.at < 0) return;
        const double cpu = threadCpuMs();
        if (last >= 0 && now - last > longest) {
            longest = now - last;
            longestFrom = last;
        }
        if (lastCpu >= 0) longestCpu = std::max(longestCpu, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
        if (listedAt < 0 && !form.RzFileListBox1->Listing() && form.RzFileListBox1->Count() == kFiles + 1) {
            listedAt = now;
            QTimer::singleShot(3000, &app, &QApplication::quit); // the folder tree settles too
        }
    });
    beat.start(0);
    QTimer::singleShot(60000, &app, &QApplication::quit);
    app.exec();

    std::printf("photo in a folder of %d files, opened from the command line: painted after %.1f ms, "
                "list complete after %.1f ms with %s selected\n",
                kFiles, firstPaint.at, listedAt, qPrintable(QFileInfo(form.RzFileListBox1->FileName()).fileName()));
    std::printf("longest time the window could not take events after the first paint: %.1f ms from %.1f ms "
                "(under 100 ms), of the window's thread's CPU time: %.1f ms\n",
                longest, longestFrom, longestCpu);
    return 0;
}
