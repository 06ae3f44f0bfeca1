// The shared controls are tested on their own, linked against the shared layer and the layers
// below it only: a control that reached into a window would fail to link here.
#include <gtest/gtest.h>

#include <QApplication>

#include "formats/register_picture_formats.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    zapic::RegisterPictureFormats();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
