/*
 * Builds the application object and then the main window, hands the window the command line, and
 * returns the event loop's result as the exit code.
 */
#include "app/FormMain.h"
#include "app/Settings.h"
#include "platform/EmergencyExit.h"
#include "platform/FileAccess.h"
#include "platform/MemoryReserve.h"
#include "widgets/ThemedIcon.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char* argv[])
{
    corva::InstallEmergencyExit("corvane");
    corva::TEmergencyExitApplication<QApplication> app(argc, argv);
    corva::IgnoreFileSizeLimitSignal();
    corva::SetMemoryReserveAside();
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // The desktop entry's name, so the desktop matches the window to its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.corvane.Corvane"));
    QApplication::setWindowIcon(corva::ThemedIcon(QStringLiteral("org.corvane.Corvane"), QStringLiteral("corvane")));

    // Declared after app, so it is destroyed first: a widget needs a live QApplication.
    corva::TFormMain window(corva::OpenSettingsStore());
    // Drops the program's own name: "corvane a.sfv" passes on just "a.sfv".
    window.SetCommandLineArguments(app.arguments().mid(1));
    window.show();
    return QApplication::exec();
}
