// Zapic: start-up. The language library is bound here (GetLangResStart), so the program does
// not start without it.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

#include "app/command_line.h"
#include "app/program.h"
#include "app/termination.h"
#include "langres/langres.h"
#include "ui/lang_text.h"
#include "ui/program_language.h"
#include "ui/startup_trace.h"
#include "ui/program_icons.h"
#include "ui/qt_services.h"
#include "ui/sync_bridge.h"

namespace {

void SetIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Zapic"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZAPIC_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Holmvarde"));
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

// --help and --version: printed in the program's language, without a window or a display.
int PrintText(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    SetIdentity();
    const QString folder = ProgramFolder();
    zapic::TProgramLanguage language(folder);
    QCommandLineParser parser;
    zapic::DescribeCommandLine(parser, [&folder](int number) { return zapic::LoadLangText(folder, number); });
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "zapic: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    parser.process(core); // prints the text asked for and ends the program
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    zapic::StartupTraceBegin();
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        if (zapic::AsksOnlyForText(arguments)) return PrintText(argc, argv);
    }
    QApplication application(argc, argv);
    zapic::StartupMark("Qt set up");
    SetIdentity();
    QApplication::setDesktopFileName(QStringLiteral(ZAPIC_APP_ID));
    QApplication::setWindowIcon(zapic::ProgramIcon("MAINICON"));
    // The program ends when the main window closes, whichever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    (void)GetLangResStart();
    const QString folder = ProgramFolder();
    zapic::TProgramLanguage language(folder);
    zapic::StartupMark("language library bound");
    const zapic::TCommandLine commandLine =
        zapic::ReadCommandLine(QApplication::arguments(), [&folder](int number) { return zapic::LoadLangText(folder, number); });
    if (!commandLine.Error.isEmpty()) {
        std::fprintf(stderr, "zapic: %s\n", qPrintable(commandLine.Error));
        return 2;
    }
    zapic::RegisterPictureFormatsForScreen();
    zapic::InstallSyncBridge();

    zapic::TQtServices services;
    zapic::TProgramWindows windows(services, zapic::TStartup{QString(), commandLine.Picture});
    zapic::StartupMark("windows created");
    services.SetOwner(&windows.MainForm());
    services.SetTexts([&windows](int number) { return windows.MainForm().GetLangText(number); });
    bool closed = false;
    QObject::connect(&windows.MainForm(), &zapic::TMainForm::Closed, &application, [&closed] { closed = true; });
    QObject::connect(&windows.MainForm(), &zapic::TMainForm::Closed, &application, &QApplication::quit, Qt::QueuedConnection);
    // Ended by the session or the system: the settings are written and the window closes as on
    // a normal exit. A session that only announces its end gets the settings written.
    zapic::TTerminationWatch termination([&windows] { windows.EndSession(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [&windows](QSessionManager&) { windows.SessionEnding(); });
    windows.MainForm().show();
    // For the check of an installed copy: the window closes by itself this many milliseconds
    // after it showed.
    if (const int ms = qEnvironmentVariableIntValue("ZAPIC_QUIT_AFTER_MS"); ms > 0)
        QTimer::singleShot(ms, &windows.MainForm(), &QWidget::close);
    // Ended while it was being shown (a signal while a box of the first show waited): the event
    // loop would start again and run with no window.
    if (closed) return 0;
    return application.exec();
}
