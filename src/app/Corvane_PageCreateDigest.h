// The CreateDigest page.
#pragma once

#include "app/Corvane_TaskPage.h"

namespace corva {

class TFrameCvnProgress;

class TPageCreateDigest final : public TTaskPage {
public:
    explicit TPageCreateDigest(TFormMain& main, QWidget* parent = nullptr);

    void Go() override;
    bool UpdateGoEnabled() override;
    void EnableInputs(bool enabled) override;
    void AbortTask() override;
    bool IsBusy() const override;
    void RegisterProperties(TPropertyStore& store) override;

    // Null until the constructor builds the layout. The page is its Qt parent and deletes it, so a
    // copy of this pointer must not outlive the page.
    TFrameCvnProgress* FRcdProgress = nullptr;
};

} // namespace corva
