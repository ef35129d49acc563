#include "MessageLayer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QWidget>

namespace corva {

namespace {

TMessageLayer gDialogs;
TMessageLayer* gLayer = &gDialogs;
QString gTitle = QStringLiteral("Corvane");

QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

void TMessageLayer::ShowMessage(const QString& text)
{
    QMessageBox::information(DialogParent(), ApplicationTitle(), MessageDisplayText(text));
}

bool TMessageLayer::AskYesNo(const QString& text, const QString& caption)
{
    return QMessageBox::question(DialogParent(), caption.isEmpty() ? ApplicationTitle() : caption,
               MessageDisplayText(text), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void TMessageLayer::Beep()
{
    QApplication::beep();
}

TMessageLayer& Messages()
{
    return *gLayer;
}

void SetMessageLayer(TMessageLayer* layer)
{
    gLayer = layer != nullptr ? layer : &gDialogs;
}

QString MessageDisplayText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString ApplicationTitle()
{
    return gTitle;
}

void SetApplicationTitle(const QString& title)
{
    gTitle = title;
}

void UseSystemFont(QWidget* window)
{
    window->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

} // namespace corva
