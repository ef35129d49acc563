// A program's icon: the desktop theme's when installed, else the sizes
// compiled into the program (":/icons/<name>-<size>.png").
#pragma once

#include <QIcon>
#include <QString>

namespace corva {

QIcon ProgramIcon(const QString& themeName, const QString& resourceName);

} // namespace corva
