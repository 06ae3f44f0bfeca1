// The scanner tests share one QApplication on the offscreen platform and see only SANE's
// `test` backend.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "app/program.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SANE_CONFIG_DIR", ZAPIC_SANE_CONFIG);
    // The chosen source is kept in the settings store: keep it private.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zapic"));
    QApplication::setQuitOnLastWindowClosed(false);
    zapic::RegisterPictureFormats();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
