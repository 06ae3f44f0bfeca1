// Zapic: start-up. The language library is bound here (GetLangResStart), so the program does
// not start without it.
#include <QApplication>

#include "app/program.h"
#include "langres/langres.h"
#include "ui/program_icons.h"
#include "ui/qt_services.h"
#include "ui/sync_bridge.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zapic"));
    QApplication::setOrganizationName(QStringLiteral("Holmvarde"));
    QApplication::setDesktopFileName(QStringLiteral("zapic"));
    QApplication::setWindowIcon(zapic::ProgramIcon("MAINICON"));
    // The program ends when the main window closes, whichever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    (void)GetLangResStart();
    zapic::RegisterPictureFormats();
    zapic::InstallSyncBridge();

    zapic::TQtServices services;
    zapic::TProgramWindows windows(services);
    services.SetOwner(&windows.MainForm());
    services.SetTexts([&windows](int number) { return windows.MainForm().GetLangText(number); });
    QObject::connect(&windows.MainForm(), &zapic::TMainForm::Closed, &application, &QApplication::quit, Qt::QueuedConnection);
    windows.MainForm().show();
    return application.exec();
}
