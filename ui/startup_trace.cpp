#include "ui/startup_trace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStartup, "zapic.startup", QtWarningMsg)

namespace zapic {

namespace {

using TWork = std::shared_ptr<std::function<void()>>;

struct TStartupTrace {
    QElapsedTimer clock;
    QSet<QByteArray> logged;
    bool open = false;
    std::vector<std::pair<QPointer<QObject>, TWork>> waiting;
};

// Whichever comes first, the paint or the second's timer, runs the work; the other finds it gone.
void RunOnce(const TWork& work) {
    if (*work) std::exchange(*work, nullptr)();
}

void Queue(QObject* context, TWork work) {
    QTimer::singleShot(0, context, [work = std::move(work)] { RunOnce(work); });
}

TStartupTrace& Trace() {
    static TStartupTrace trace;
    return trace;
}

// Seconds from this process's start to now, from /proc; negative when it cannot be read.
double SecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) return -1;
    // The command name in parentheses may hold spaces: count fields after its closing one.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kStartTimeField = 22 - 3; // field 22 of the line, the third after the name
    if (fields.size() <= kStartTimeField) return -1;
    const double started = fields[kStartTimeField].toDouble() / double(sysconf(_SC_CLK_TCK));
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    return now - started;
}

} // namespace

void StartupTraceBegin() {
    TStartupTrace& trace = Trace();
    trace.clock.start();
    trace.open = true;
    if (lcStartup().isDebugEnabled())
        qCDebug(lcStartup, "before main(): %.0f ms", SecondsSinceProcessStart() * 1000.0);
}

void StartupMark(const char* stage) {
    TStartupTrace& trace = Trace();
    if (!trace.open || trace.logged.contains(stage)) return;
    trace.logged.insert(stage);
    qCDebug(lcStartup, "%8.1f ms  %s", double(trace.clock.nsecsElapsed()) / 1e6, stage);
    if (qstrcmp(stage, "first paint") != 0) return;
    trace.open = false;
    for (auto& [context, work] : std::exchange(trace.waiting, {}))
        if (context) Queue(context, std::move(work));
}

bool StartupTraceOpen() { return Trace().open; }

void AfterFirstPaint(QObject* context, std::function<void()> work) {
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    TStartupTrace& trace = Trace();
    if (!trace.open) {
        Queue(context, std::move(shared));
        return;
    }
    trace.waiting.emplace_back(context, shared);
    QTimer::singleShot(1000, context, [shared] { RunOnce(shared); });
}

} // namespace zapic
