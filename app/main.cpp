// Zapic: start-up. The language library is bound here (GetLangResStart), so the program does
// not start without it.
#include <QApplication>
#include <QTimer>

#include "app/program.h"
#include "langres/langres.h"
#include "ui/startup_trace.h"
#include "ui/program_icons.h"
#include "ui/qt_services.h"
#include "ui/sync_bridge.h"

int main(int argc, char** argv) {
    zapic::StartupTraceBegin();
    QApplication application(argc, argv);
    zapic::StartupMark("Qt set up");
    QApplication::setApplicationName(QStringLiteral("Zapic"));
    QApplication::setOrganizationName(QStringLiteral("Holmvarde"));
    QApplication::setDesktopFileName(QStringLiteral(ZAPIC_APP_ID));
    QApplication::setWindowIcon(zapic::ProgramIcon("MAINICON"));
    // The program ends when the main window closes, whichever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    (void)GetLangResStart();
    zapic::StartupMark("language library bound");
    zapic::RegisterPictureFormatsForScreen();
    zapic::InstallSyncBridge();

    zapic::TQtServices services;
    zapic::TProgramWindows windows(services);
    zapic::StartupMark("windows created");
    services.SetOwner(&windows.MainForm());
    services.SetTexts([&windows](int number) { return windows.MainForm().GetLangText(number); });
    QObject::connect(&windows.MainForm(), &zapic::TMainForm::Closed, &application, &QApplication::quit, Qt::QueuedConnection);
    windows.MainForm().show();
    // For the check of an installed copy: the window closes by itself this many milliseconds
    // after it showed.
    if (const int ms = qEnvironmentVariableIntValue("ZAPIC_QUIT_AFTER_MS"); ms > 0)
        QTimer::singleShot(ms, &windows.MainForm(), &QWidget::close);
    return application.exec();
}
