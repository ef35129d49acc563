#include "applet/Verilet_MainForm.h"
#include "widgets/MessageLayer.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Verilet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Verilet"));
    corva::SetApplicationTitle(QStringLiteral("Verilet"));

    corva::verilet::TFormMain window;
    window.show();
    return QApplication::exec();
}
