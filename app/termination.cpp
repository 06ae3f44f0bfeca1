/*
 * Turns SIGTERM and SIGHUP into a call in the event loop. The handler writes a byte to a
 * non-blocking pipe, and a QSocketNotifier on its read end drains it and runs ended_. The pipe and
 * the earlier handlers are file-wide.
 */
#include "app/termination.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace zapic {

namespace {

int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kSignals)];

void OnSignal(int) {
    // errno is kept so the interrupted code never sees the write's error.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TTerminationWatch::TTerminationWatch(std::function<void()> ended, QObject* parent)
    : QObject(parent), ended_(std::move(ended)) {
    // Without a pipe no handler is installed, and the destructor does nothing.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // read fails once the non-blocking pipe is empty, so signals arriving together give a
        // single call.
        while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (ended_) ended_();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &gPrevious[i]);
}

TTerminationWatch::~TTerminationWatch() {
    if (gPipe[0] < 0) return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

} // namespace zapic
