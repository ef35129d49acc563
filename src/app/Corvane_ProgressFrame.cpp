/*
 * Shows the progress of a task: a caption, a meter for each worker, a status line and a bar for
 * the whole task. ShowWorkerStep moves the meters and ShowFilesDone the bar, both by way of
 * ProgressPercent, and SetIdle puts everything back to rest.
 */
#include "app/Corvane_ProgressFrame.h"

#include "app/cvnThreadProgressBox.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

// Rounds down, so 100 appears only once done reaches total: 999 of 1000 gives 99. A total of 0
// gives 0.
std::int32_t ProgressPercent(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (done >= total)
        return 100;
    // done < total here, so the result fits; the product done * 100 may not,
    // so multiply the remainder by 100 through doubling, staying below total.
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    const auto addModulo = [total](std::uint64_t& q, std::uint64_t& r, std::uint64_t add) {
        // r + add, both below total, without overflow.
        if (r >= total - add) {
            r -= total - add;
            ++q;
        } else {
            r += add;
        }
    };
    // After each pass, quotient * total + remainder equals done times the bits of 100 read so far:
    // 1, 3, 6, 12, 25, 50, 100. For done 1 and total 3 the quotient runs 0, 1, 2, 4, 8, 16, 33.
    for (int bit = 6; bit >= 0; --bit) { // 100 = 0b1100100
        quotient *= 2;
        // The last argument is passed by value, so the remainder can be added to itself.
        addModulo(quotient, remainder, remainder);
        if ((100U >> bit) & 1U)
            addModulo(quotient, remainder, done);
    }
    return static_cast<std::int32_t>(quotient);
}

TFrameCvnProgress::TFrameCvnProgress(QWidget* parent)
    : QFrame(parent)
    , LabelTaskCaption(new QLabel(this))
    , cvnThreadProgressBox1(new TcvnThreadProgressBox(this))
    , LabelTaskStatus(new QLabel(this))
    , ProgressBarTask(new QProgressBar(this))
{
    LabelTaskCaption->setObjectName(QStringLiteral("LabelTaskCaption"));
    cvnThreadProgressBox1->setObjectName(QStringLiteral("cvnThreadProgressBox1"));
    LabelTaskStatus->setObjectName(QStringLiteral("LabelTaskStatus"));
    ProgressBarTask->setObjectName(QStringLiteral("ProgressBarTask"));

    cvnThreadProgressBox1->setFrameShape(QFrame::NoFrame);
    ProgressBarTask->setFixedHeight(17);
    ProgressBarTask->setRange(0, 100);
    ProgressBarTask->setValue(0);
    ProgressBarTask->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LabelTaskCaption);
    layout->addWidget(cvnThreadProgressBox1, 1);
    layout->addWidget(LabelTaskStatus);
    layout->addWidget(ProgressBarTask);
}

void TFrameCvnProgress::SetMarquee(bool on)
{
    if (on) {
        ProgressBarTask->setRange(0, 0);
        return;
    }
    ProgressBarTask->setRange(0, 100);
    // Leaving the marquee range resets the bar to "no value"; show 0 instead.
    if (ProgressBarTask->value() < 0)
        ProgressBarTask->setValue(0);
}

bool TFrameCvnProgress::IsMarquee() const
{
    // The range itself is the marquee's state; no separate flag has to be kept in step.
    return ProgressBarTask->minimum() == 0 && ProgressBarTask->maximum() == 0;
}

void TFrameCvnProgress::SetIdle(const QString& status)
{
    LabelTaskCaption->clear();
    LabelTaskStatus->setText(status);
    // Has to come before the value is set, since the bar has no room for a value in the marquee's
    // range.
    SetMarquee(false);
    ProgressBarTask->setValue(0);
    cvnThreadProgressBox1->SetMeterCount(0);
}

// Position 0 marks the start of a file and sets the caption. An empty file, 0 of 0, takes both of
// the first two branches and ends at 100.
void TFrameCvnProgress::ShowWorkerStep(int index, const QString& file, std::int64_t position, std::int64_t size)
{
    if (position == 0) {
        cvnThreadProgressBox1->SetMeterCaption(index, file);
        cvnThreadProgressBox1->SetMeterPosition(index, 0);
    }
    if (position == size) {
        cvnThreadProgressBox1->SetMeterPosition(index, 100);
    } else if (size != 0) {
        cvnThreadProgressBox1->SetMeterPosition(
            index, ProgressPercent(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(size)));
    }
}

void TFrameCvnProgress::ShowFilesDone(std::int64_t done, std::int64_t found)
{
    // Negative counts become 0 before the cast; a done of -1 would otherwise turn into a huge
    // number and show as 100.
    ProgressBarTask->setValue(ProgressPercent(static_cast<std::uint64_t>(std::max<std::int64_t>(done, 0)),
        static_cast<std::uint64_t>(std::max<std::int64_t>(found, 0))));
}

} // namespace corva
