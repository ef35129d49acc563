/*
 * Keeps only a reference to the host, which must therefore outlive the page.
 */
#include "TaskPage.h"

#include "widgets/MessageLayer.h"

namespace corva {

TTaskPage::TTaskPage(TTaskHost& host, QWidget* parent)
    : QWidget(parent)
    , FHost(host)
{
}

void TTaskPage::DropName(const QString& /*name*/)
{
    Messages().Beep();
}

} // namespace corva
