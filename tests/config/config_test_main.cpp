// The configuration tests share one QApplication on the offscreen platform.
#include "tests/mainwindow/widget_test_main.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return zapic::test::RunWidgetTests(argc, argv);
}
