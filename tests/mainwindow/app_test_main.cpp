// The widget tests share one QApplication on the offscreen platform.
#include <QFile>
#include <QTemporaryDir>

#include "tests/mainwindow/widget_test_main.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings store is read at the first show and written at the close: keep it private.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QTemporaryDir data; // and so is the user's data, the default playlist among it
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    return zapic::test::RunWidgetTests(argc, argv);
}
