// The one way both window programs talk to the user outside their windows:
// a message box, a yes/no question, the system beep. Tests install a
// recorder in place of the real dialogs.
#pragma once

#include <QString>

class QFont;
class QWidget;

namespace corva {

class TMessageLayer {
public:
    virtual ~TMessageLayer() = default;
    virtual void ShowMessage(const QString& text);
    // caption: the box's title; empty gives the application title.
    virtual bool AskYesNo(const QString& text, const QString& caption = QString());
    virtual void Beep();
};

// The layer in use; never null.
TMessageLayer& Messages();
// Replaces the layer (nullptr restores the dialogs); the caller keeps ownership.
void SetMessageLayer(TMessageLayer* layer);

// Message texts put "\r" between an explanation and a path; on screen it is
// a line break.
QString MessageDisplayText(const QString& text);

// The application title message boxes carry: "Corvane" unless a program
// sets its own.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The platform's general system font, applied to a window's own font.
void UseSystemFont(QWidget* window);

} // namespace corva
