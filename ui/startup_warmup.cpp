#include "ui/startup_warmup.h"

#include <QDBusConnection>
#include <QFontDatabase>

#include "ui/program_icons.h"

namespace zapic {

TStartupWarmUp::TStartupWarmUp() {
    TextGlyphsComing();
    // Two threads: the bus mostly waits on another process, the fonts keep a core busy.
    bus_ = std::thread([] { (void)QDBusConnection::sessionBus(); });
    fonts_ = std::thread([] {
        (void)QFontDatabase::families();
        PrepareTextGlyphs();
    });
}

TStartupWarmUp::~TStartupWarmUp() {
    bus_.join();
    fonts_.join();
}

} // namespace zapic
