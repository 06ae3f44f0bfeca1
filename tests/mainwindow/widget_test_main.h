#pragma once
// The part every widget-test main shares: one QApplication that outlives the tests, the picture
// formats registered, and the tests run. The caller sets the environment first.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/program.h"

namespace zapic::test {

inline int RunWidgetTests(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zapic"));
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterPictureFormats();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace zapic::test
