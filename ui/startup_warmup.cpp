#include "ui/startup_warmup.h"

#include <QDBusConnection>
#include <QFontDatabase>

namespace zapic {

TStartupWarmUp::TStartupWarmUp() {
    thread_ = std::thread([] {
        (void)QDBusConnection::sessionBus();
        (void)QFontDatabase::families();
    });
}

TStartupWarmUp::~TStartupWarmUp() {
    if (thread_.joinable()) thread_.join();
}

} // namespace zapic
