#include "Corvane_PageCreateDigest.h"

#include "app/Corvane_ProgressFrame.h"

#include <QVBoxLayout>

namespace corva {

TPageCreateDigest::TPageCreateDigest(TFormMain& main, QWidget* parent) : TTaskPage(main, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    FRcdProgress = new TFrameCvnProgress(this);
    FRcdProgress->setObjectName(QStringLiteral("FRcdProgress"));
    layout->addWidget(FRcdProgress);
}

void TPageCreateDigest::Go()
{
}

bool TPageCreateDigest::UpdateGoEnabled()
{
    return false;
}

void TPageCreateDigest::EnableInputs(bool)
{
}

void TPageCreateDigest::AbortTask()
{
}

bool TPageCreateDigest::IsBusy() const
{
    return false;
}

void TPageCreateDigest::RegisterProperties(TPropertyStore&)
{
}

} // namespace corva
