/*
 * Starts the Qt application, gives it its name, icon and title, shows one TFormApplet window and
 * returns the event loop's exit status.
 */
#include "applet/FormApplet.h"
#include "platform/EmergencyExit.h"
#include "platform/FileAccess.h"
#include "platform/MemoryReserve.h"
#include "widgets/MessageLayer.h"
#include "widgets/ThemedIcon.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    corva::InstallEmergencyExit("verilet");
    corva::TEmergencyExitApplication<QApplication> app(argc, argv);
    corva::IgnoreFileSizeLimitSignal();
    corva::SetMemoryReserveAside();
    QApplication::setApplicationName(QStringLiteral("Verilet"));
    QApplication::setWindowIcon(corva::ThemedIcon(QStringLiteral("org.corvane.Verilet"), QStringLiteral("verilet")));
    corva::SetApplicationTitle(QStringLiteral("Verilet"));

    // Declared after app, so the window is destroyed before the application object.
    corva::verilet::TFormApplet window;
    window.show();
    return QApplication::exec();
}
