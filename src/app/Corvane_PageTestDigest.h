// The TestDigest page.
#pragma once

#include "app/Corvane_TaskPage.h"

namespace corva {

class TFrameCvnProgress;

class TPageTestDigest final : public TTaskPage {
public:
    explicit TPageTestDigest(TFormMain& main, QWidget* parent = nullptr);

    void Go() override;
    bool UpdateGoEnabled() override;
    void EnableInputs(bool enabled) override;
    void AbortTask() override;
    bool IsBusy() const override;
    void RegisterProperties(TPropertyStore& store) override;

    // The program started with one argument: fill the digest and base folder
    // edits from it and start the test when it names an existing file.
    void StartFromCommandLine(const QString& argument);

    TFrameCvnProgress* FRtdProgress = nullptr;
};

} // namespace corva
