#include "widgets/ThemedIcon.h"

#include <QFile>

namespace corva {

QIcon ThemedIcon(const QString& themeName, const QString& resourceName)
{
    QIcon compiledIn;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/icons/%1-%2.png").arg(resourceName).arg(size);
        if (QFile::exists(file)) {
            compiledIn.addFile(file, QSize(size, size));
        }
    }
    return QIcon::fromTheme(themeName, compiledIn);
}

} // namespace corva
