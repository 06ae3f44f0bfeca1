// The configuration tests share one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/program.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zapic"));
    QApplication::setQuitOnLastWindowClosed(false);
    zapic::RegisterPictureFormats();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
