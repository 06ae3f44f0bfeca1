#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <memory>

#include "ui/startup_trace.h"

namespace zapic {
namespace {

// Work deferred until the first picture is painted: not before it, once after it (the fallback
// timer finds it done), at once when the paint has been, and never for a context that is gone.
TEST(StartupTraceTest, DeferredWorkRunsOnceAfterTheFirstPaint) {
    StartupTraceBegin();
    int runs = 0, orphanRuns = 0;
    QObject context;
    auto gone = std::make_unique<QObject>();
    AfterFirstPaint(&context, [&] { ++runs; });
    AfterFirstPaint(gone.get(), [&] { ++orphanRuns; });
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);

    StartupMark("first paint");
    EXPECT_FALSE(StartupTraceOpen());
    EXPECT_EQ(runs, 0); // queued, not run inside the paint
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    AfterFirstPaint(&context, [&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);

    QTest::qWait(1100);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(orphanRuns, 0);
}

} // namespace
} // namespace zapic
