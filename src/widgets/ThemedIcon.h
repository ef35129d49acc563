// Icons from the desktop's theme, with the sizes compiled into the program
// (":/icons/<name>-<size>.png") for a desktop whose theme lacks them.
#pragma once

#include <QIcon>
#include <QString>

namespace corva {

// A picture for a control: the theme's icon of that standard name, else ours.
QIcon ThemedIcon(const QString& themeName, const QString& resourceName);

} // namespace corva
