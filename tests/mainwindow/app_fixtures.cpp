/*
 * Shared helpers for the main-window tests: the build-output folder, a writer for gradient JPEG
 * files, and a Program that builds every window over the fixture's own services.
 */
#include "tests/mainwindow/app_fixtures.h"

#include <QFile>

#include "platform/bitmap.h"
#include "platform/jpeg_image.h"

namespace zapic::test {

QString BinDir() { return QStringLiteral(ZAPIC_BIN_DIR); }

void WriteJPEG(const QString& path, int w, int h) {
    TBitmap bitmap(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            // The first channel rises with x and the second with y, while the third is held at
            // 128. std::max(1, ...) avoids a division by zero when a side is 1 pixel: with w = 3,
            // x = 0, 1, 2 gives 0, 127, 255.
            row[3 * x] = uint8_t(x * 255 / std::max(1, w - 1));
            row[3 * x + 1] = uint8_t(y * 255 / std::max(1, h - 1));
            row[3 * x + 2] = 128;
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(QFile::encodeName(path).toStdString());
}

Program::Program(TStartup startup, bool firstRun) {
    startup.FirstRunDefaults = firstRun;
    // An empty program folder falls back to the build-output folder.
    if (startup.ProgramFolder.isEmpty()) startup.ProgramFolder = BinDir();
    windows = std::make_unique<TProgramWindows>(services, std::move(startup));
}

} // namespace zapic::test
