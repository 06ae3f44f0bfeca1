// A 4000 x 3000 JPEG slide from the start of the advance until it is painted on a 1920 x 1080
// stage, against the decode of the same file alone. The slide must stay within 1.2 times the
// decode: reading the file, measuring, fitting and painting may add at most a fifth.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/program.h"
#include "bench/photo_fixture.h"
#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/picture.h"
#include "slideshow/slide_show_form.h"
#include "ui/directory_list_box.h"
#include "ui/image_control.h"
#include "ui/scripted_services.h"

using namespace zapic;

namespace {

constexpr int Width = 4000, Height = 3000;

void WritePhoto(const QString& path) {
    TBitmap b = MakePhotoLikePicture(Width, Height);
    TJPEGImage jpeg;
    jpeg.Assign(b);
    jpeg.SetCompressionQuality(90);
    jpeg.Compress();
    jpeg.SaveToFile(QFile::encodeName(path).toStdString());
}

struct Stage {
    QTemporaryDir pictures, program;
    QString photo;
    TScriptedServices services;
    std::unique_ptr<TProgramWindows> windows;
    TSlideShowForm* form = nullptr;
};

Stage& TheStage() {
    static Stage* stage = [] {
        auto* s = new Stage;
        s->photo = s->pictures.filePath(QStringLiteral("photo.jpg"));
        WritePhoto(s->photo);
        s->windows = std::make_unique<TProgramWindows>(s->services, TStartup{s->program.path(), QString()});
        TForms& forms = s->windows->Forms();
        forms.MainForm->RzDirectoryListBox1->SetDirectory(s->pictures.path());
        // Manual and continuous: every advance loads the one slide again.
        forms.SetupForm->Autoslide->setChecked(false);
        forms.SetupForm->loop->setChecked(true);
        s->form = forms.SlideShowForm;
        s->form->show();
        QApplication::processEvents();
        return s;
    }();
    return *stage;
}

void BM_DecodeJPEG(benchmark::State& state) {
    Stage& s = TheStage();
    const std::string path = QFile::encodeName(s.photo).toStdString();
    for (auto _ : state) {
        TPicture picture;
        picture.LoadFromFile(path);
        TBitmap bitmap;
        bitmap.Assign(*picture.Graphic());
        benchmark::DoNotOptimize(bitmap.Bits());
    }
}

// The same decode into one bitmap kept between runs, as the slide show keeps its buffers: the
// slide's overhead without the gain of not asking the system for fresh memory.
void BM_DecodeJPEGIntoKeptBitmap(benchmark::State& state) {
    Stage& s = TheStage();
    const std::string path = QFile::encodeName(s.photo).toStdString();
    TBitmap bitmap;
    for (auto _ : state) {
        TPicture picture;
        picture.LoadFromFile(path);
        bitmap.Assign(*picture.Graphic());
        benchmark::DoNotOptimize(bitmap.Bits());
    }
}

void BM_SlideOnScreen(benchmark::State& state) {
    Stage& s = TheStage();
    for (auto _ : state) {
        s.form->ShowNextSlide();
        if (s.form->Image1->Width() != 1440) state.SkipWithError("the slide was not fitted to the stage");
    }
}

// Times on a shared machine drift; the fastest of several repetitions is compared.
// Processor time is that of the whole process, so the core that scales the slide counts too.
#define ZAPIC_SLIDE_BENCH(fn)                                                                                  \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3)->Repetitions(5)
ZAPIC_SLIDE_BENCH(BM_DecodeJPEG);
ZAPIC_SLIDE_BENCH(BM_DecodeJPEGIntoKeptBitmap);
ZAPIC_SLIDE_BENCH(BM_SlideOnScreen);

class BestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const std::string name = run.run_name.function_name;
            keepBest(bestReal, name, run.real_accumulated_time * 1000.0 / double(run.iterations));
            keepBest(bestCpu, name, run.cpu_accumulated_time * 1000.0 / double(run.iterations));
        }
    }
    std::map<std::string, double> bestReal, bestCpu;

private:
    static void keepBest(std::map<std::string, double>& best, const std::string& name, double ms) {
        auto it = best.find(name);
        if (it == best.end() || ms < it->second) best[name] = ms;
    }
};

} // namespace

int main(int argc, char** argv) {
    // An offscreen stage of a common screen size, whatever display the machine has.
    QTemporaryDir configDir;
    const QString config = configDir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens": [{"name": "stage", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    // The windows write their settings when they close: to a folder of the run's own, not the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterPictureFormats();

    benchmark::Initialize(&argc, argv);
    BestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [](std::map<std::string, double>& best, const char* clock, const char* decodeName, const char* note) {
        if (!best.count(decodeName) || !best.count("BM_SlideOnScreen")) return 0.0;
        const double decode = best[decodeName], slide = best["BM_SlideOnScreen"];
        std::printf("%s: slide 4000 x 3000 on a 1920 x 1080 stage %.1f ms, %s %.1f ms, ratio %.3f (%s)\n", clock, slide,
                    decodeName + 3, decode, slide / decode, note);
        return slide / decode;
    };
    // The goal: on the screen within 1.2 times a plain decode, by the wall clock. The other
    // figures show what the kept buffers and the second core are worth.
    const double verdict = ratio(reporter.bestReal, "real time", "BM_DecodeJPEG", "goal: at most 1.2");
    ratio(reporter.bestReal, "real time", "BM_DecodeJPEGIntoKeptBitmap", "for comparison");
    ratio(reporter.bestCpu, "processor time", "BM_DecodeJPEG", "for comparison");
    ratio(reporter.bestCpu, "processor time", "BM_DecodeJPEGIntoKeptBitmap", "for comparison");
    return verdict > 0 && verdict <= 1.2 ? 0 : 1;
}
