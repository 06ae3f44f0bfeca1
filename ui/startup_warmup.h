#pragma once
// Work that the first frame waits for but that needs no main thread, started on threads of its
// own as soon as the application object exists, so that it runs while the windows are built:
// - the font list: Qt reads fontconfig's whole list the first time any text is measured; then
//   the tool-bar glyph that holds a letter (ui/program_icons.h), with the font it needs;
// - the session bus connection: the accessibility bridge asks for it the first time a widget
//   changes state or shows, and the main thread would wait for it there (where no bus runs,
//   libdbus even tries to start one with dbus-launch).
// These are shared by the process and guarded by Qt's own locks; a main thread that needs one
// sooner waits for the work under way rather than doing it a second time.
#include <thread>

namespace zapic {

// Made after the application object, and gone before it.
class TStartupWarmUp {
public:
    TStartupWarmUp();
    ~TStartupWarmUp();
    TStartupWarmUp(const TStartupWarmUp&) = delete;
    TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

private:
    std::thread bus_, fonts_;
};

} // namespace zapic
