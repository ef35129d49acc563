// A message layer that records what the program would have shown, so
// window tests run without dialogs.
#pragma once

#include "widgets/MessageLayer.h"

#include <QStringList>

namespace corva::test {

class TRecordingMessages : public TMessageLayer {
public:
    void ShowMessage(const QString& text) override { Messages << text; }
    bool AskYesNo(const QString& text, const QString& caption = QString()) override
    {
        Messages << text;
        Captions << caption;
        return Answer;
    }
    void Beep() override { ++Beeps; }

    QStringList Messages;
    QStringList Captions; // of the questions, in order
    bool Answer = true; // to every question
    int Beeps = 0;
};

} // namespace corva::test
