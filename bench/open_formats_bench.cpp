// A 4000 x 3000 picture in each of today's formats clicked in the file list until the pane's
// first fitted paint, against decoding the same file alone through the picture registry.
// Goal: at most 1.3 times the decode. A drawing (SVG) is decoded to pixels at its own size.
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
#include "bench/format_files.h"
#include "mainwindow/main_form.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
#include "platform/svg_image.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/scripted_services.h"
#include "ui/scroll_box.h"

namespace {

using namespace zapic;

// Creates or truncates the file and writes the bytes as they are.
void writeBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// CPU time of every thread of the process, in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Median {
    double wall, cpu;
};

// The decoders run threads of their own: the CPU time is the whole process's.
template <typename F>
Median median(int runs, F&& f) {
    // Wall and CPU times are sorted separately, so the two medians may come from different runs;
    // runs must be at least 1, and with 5 the middle is index 2.
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = processCpuMs();
        timer.start();
        f();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(processCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void decodeAlone(const QString& path) {
    TPicture picture;
    picture.LoadFromFile(QFile::encodeName(path).toStdString());
    // For an SVG, loading is followed by rendering the whole drawing at 4 bytes per pixel at its
    // own size, with rows Width() * 4 bytes apart, so the decode side also ends with pixels.
    if (auto* drawing = dynamic_cast<const TSVGImage*>(picture.Graphic())) {
        std::vector<uint8_t> pixels(size_t(drawing->Width()) * size_t(drawing->Height()) * 4);
        drawing->RenderPart(drawing->Width(), drawing->Height(), Rect(0, 0, drawing->Width(), drawing->Height()),
                            pixels.data(), drawing->Width() * 4);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used unless the environment names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterPictureFormats();
    QTemporaryDir dir;
    // name is printed in the table; file is the name in the temporary folder and in the file list.
    const struct {
        const char* name;
        const char* file;
    } formats[] = {{"PNG", "photo.png"},   {"WebP (lossy)", "photo.webp"}, {"TIFF (LZW)", "photo.tiff"},
                   {"AVIF", "photo.avif"}, {"HEIC", "photo.heic"},         {"JPEG XL", "photo.jxl"},
                   {"SVG", "photo.svg"}};
    writeBytes(dir.filePath(QStringLiteral("photo.png")), bench_files::PngFile());
    writeBytes(dir.filePath(QStringLiteral("photo.webp")), bench_files::WebpFile());
    bench_files::WriteTiff(QFile::encodeName(dir.filePath(QStringLiteral("photo.tiff"))).constData());
    writeBytes(dir.filePath(QStringLiteral("photo.avif")), bench_files::AvifFile());
    writeBytes(dir.filePath(QStringLiteral("photo.heic")), bench_files::HeicFile());
    writeBytes(dir.filePath(QStringLiteral("photo.jxl")), bench_files::JxlFile());
    const std::string svg = bench_files::SvgText();
    writeBytes(dir.filePath(QStringLiteral("photo.svg")), std::vector<uint8_t>(svg.begin(), svg.end()));

    TScriptedServices services;
    auto windows = std::make_unique<TProgramWindows>(services, TStartup{QStringLiteral(ZAPIC_BIN_DIR), QString()});
    TMainForm& form = windows->MainForm();
    form.resize(1000, 700);
    form.show();
    // Fit zoom is set before any picture is opened, so every timed open ends in a fitted paint.
    form.ZoomClick(form.ZoomFit);
    form.RzDirectoryListBox1->SetDirectory(dir.path());
    TFileListBox& list = *form.RzFileListBox1;

    std::printf("a 4000 x 3000 picture clicked in the file list to its first fitted paint, against its decode "
                "alone (median of 5; goal: at most 1.30)\n");
    for (const auto& format : formats) {
        const QString path = dir.filePath(QString::fromLatin1(format.file));
        // Position of the file in the list; the same index is selected on every run.
        const int index = int(list.Items().indexOf(QString::fromLatin1(format.file)));
        auto open = [&] {
            // Clearing the selection first makes each selection of index a change of item.
            list.SetItemIndex(-1);
            list.SetItemIndex(index);
            // grab paints the viewport into a pixmap at once, so the timed open includes the
            // paint.
            QPixmap shown = form.ScrollBox1->viewport()->grab();
            (void)shown.cacheKey();
        };
        // An untimed first open; a NaturalWidth other than bench_files::Width means the format did
        // not open, and it is left out of the table.
        open();
        if (form.NaturalWidth != bench_files::Width) {
            std::printf("%-13s not opened\n", format.name);
            continue;
        }
        // The decode alone is measured first, then the full open, five runs each.
        const Median decode = median(5, [&] { decodeAlone(path); });
        const Median shown = median(5, open);
        // A ratio above 1.30 misses the goal; for example, 130 ms shown against 100 ms decoded
        // gives exactly 1.30.
        std::printf("%-13s open %7.1f ms (cpu %7.1f), decode %7.1f ms (cpu %7.1f): ratio %.2f, cpu ratio %.2f\n",
                    format.name, shown.wall, shown.cpu, decode.wall, decode.cpu, shown.wall / decode.wall,
                    shown.cpu / decode.cpu);
    }
    return 0;
}
