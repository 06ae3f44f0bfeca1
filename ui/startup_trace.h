#pragma once
// Where start-up time goes: time stamps from main() to the first paint of a picture, logged under
// the category "zapic.startup" (QT_LOGGING_RULES="zapic.startup.debug=true"). Each stage is
// logged once, the first time it is reached; after the first paint the trace is silent. At the
// info level (zapic.startup.info=true) the same category says what the program found: its help
// set and the picture it showed.
#include <QLoggingCategory>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace zapic {

// Called first thing in main(): the clock starts, and the time the process spent before main()
// (loading libraries) is logged, as exactly as the system's process clock allows (10 ms).
void StartupTraceBegin();
// Logs the milliseconds since main() with the stage's name, once per stage.
void StartupMark(const char* stage);
// True until the first paint of a picture has been logged.
bool StartupTraceOpen();
// Runs `work` in `context`'s event loop once the first picture has been painted: at once when it
// has been (or when no trace began), else after that paint, or after a second should none come.
void AfterFirstPaint(QObject* context, std::function<void()> work);

} // namespace zapic
