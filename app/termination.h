#pragma once
// SIGTERM and SIGHUP, with which the session or the system ends a program, reach the event loop
// through a pipe: the handler itself only writes a byte, and the program ends in good order.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace zapic {

class TTerminationWatch : public QObject {
public:
    // `ended` runs in the event loop of the calling thread at each such signal. One watch at a
    // time; it puts the signals' earlier handling back when it goes.
    explicit TTerminationWatch(std::function<void()> ended, QObject* parent = nullptr);
    ~TTerminationWatch() override;

private:
    std::function<void()> ended_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zapic
