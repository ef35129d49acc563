// Icons from the desktop's theme, with the sizes compiled into the program
// (":/icons/<name>-<size>.png") for a desktop whose theme lacks them.
#pragma once

#include <QIcon>
#include <QString>

namespace corva {

// A picture for a control: the theme's icon of that standard name, else ours.
QIcon ThemedIcon(const QString& themeName, const QString& resourceName);

// The program's own icon: the installed one when there is one.
inline QIcon ProgramIcon(const QString& themeName, const QString& resourceName)
{
    return ThemedIcon(themeName, resourceName);
}

} // namespace corva
