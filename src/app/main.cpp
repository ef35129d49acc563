#include "app/Corvane_main.h"
#include "app/Corvane_settings.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));

    corva::TFormMain window(corva::OpenSettingsStore());
    window.SetCommandLineArguments(app.arguments().mid(1));
    window.show();
    return QApplication::exec();
}
