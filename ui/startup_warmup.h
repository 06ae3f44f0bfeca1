#pragma once
// Work that the first frame waits for but that needs no main thread, started on a thread of its
// own as soon as the application object exists, so that it runs while the windows are built:
// - the session bus connection: the accessibility bridge asks for it the first time a widget
//   changes state or shows, and the main thread would wait for it there (where no bus runs,
//   libdbus even tries to start one with dbus-launch);
// - the font list: Qt reads fontconfig's whole list the first time any text is measured.
// Both are shared by the process and guarded by Qt's own locks; the main thread that needs
// one of them sooner waits for the thread's work rather than doing it a second time.
#include <thread>

namespace zapic {

class TStartupWarmUp {
public:
    TStartupWarmUp();
    ~TStartupWarmUp();
    TStartupWarmUp(const TStartupWarmUp&) = delete;
    TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

private:
    std::thread thread_;
};

} // namespace zapic
