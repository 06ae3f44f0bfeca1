// The slide show tests share one QApplication on the offscreen platform, whose first screen is
// 1024 x 768, so that a full-screen window there has that client size; a second screen of
// 800 x 600 stands to its right.
#include <QFile>
#include <QTemporaryDir>

#include "tests/mainwindow/widget_test_main.h"

int main(int argc, char** argv) {
    QTemporaryDir configDir;
    const QString config = configDir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"synchronousWindowSystemEvents": true,
                   "screens": [{"name": "stage", "x": 0, "y": 0, "width": 1024, "height": 768,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                               {"name": "side", "x": 1024, "y": 0, "width": 800, "height": 600,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    // The windows read their settings at the first show and write them at the close: the
    // user's own must neither steer the tests nor be overwritten by them.
    QTemporaryDir settings, data;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    return zapic::test::RunWidgetTests(argc, argv);
}
