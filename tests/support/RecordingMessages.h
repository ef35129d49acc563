// A message layer that records what the program would have shown, so
// window tests run without dialogs.
#pragma once

#include "widgets/MessageLayer.h"

#include <QStringList>

namespace corva::test {

class TRecordingMessages : public TMessageLayer {
public:
    void ShowMessage(const QString& text) override { Messages << text; }
    bool AskYesNo(const QString& text) override
    {
        Messages << text;
        return true;
    }
    void Beep() override { ++Beeps; }

    QStringList Messages;
    int Beeps = 0;
};

} // namespace corva::test
