#pragma once
// Helpers of the widget tests: pictures written with the platform's own encoders, a temporary
// folder, and the program's windows with scripted services.
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/program.h"
#include "ui/scripted_services.h"

#include <ostream>

// Readable values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (const QString& text : list) *out << ' ' << '"' << text.toStdString() << '"';
    *out << " }";
}

namespace zapic::test {

// A w x h JPEG (a colour ramp) written to path.
void WriteJPEG(const QString& path, int w, int h);

// The windows of the program, with its language library from the build. Without stored
// settings the main window keeps its design values unless `firstRun` asks for the first-run
// defaults.
struct Program {
    explicit Program(TStartup startup = {}, bool firstRun = false);
    TScriptedServices services;
    std::unique_ptr<TProgramWindows> windows;
    TMainForm& form() { return windows->MainForm(); }
};

QString BinDir();

} // namespace zapic::test
