#include "Corvane_PageTestDigest.h"

#include "app/Corvane_ProgressFrame.h"

#include <QVBoxLayout>

namespace corva {

TPageTestDigest::TPageTestDigest(TFormMain& main, QWidget* parent) : TTaskPage(main, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    FRtdProgress = new TFrameCvnProgress(this);
    FRtdProgress->setObjectName(QStringLiteral("FRtdProgress"));
    layout->addWidget(FRtdProgress);
}

void TPageTestDigest::Go()
{
}

bool TPageTestDigest::UpdateGoEnabled()
{
    return false;
}

void TPageTestDigest::EnableInputs(bool)
{
}

void TPageTestDigest::AbortTask()
{
}

bool TPageTestDigest::IsBusy() const
{
    return false;
}

void TPageTestDigest::RegisterProperties(TPropertyStore&)
{
}

void TPageTestDigest::StartFromCommandLine(const QString&)
{
}

} // namespace corva
