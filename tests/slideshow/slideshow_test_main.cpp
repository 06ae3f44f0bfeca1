// The slide show tests share one QApplication on the offscreen platform, whose one screen is
// 1024 x 768, so that a maximised window has that client size.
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
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    return zapic::test::RunWidgetTests(argc, argv);
}
