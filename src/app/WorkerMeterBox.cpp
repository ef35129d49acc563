#include "app/WorkerMeterBox.h"

#include "app/WorkerMeter.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace corva {

TWorkerMeterBox::TWorkerMeterBox(QWidget* parent)
    : QScrollArea(parent)
    , FContent(new QWidget)
    , FLayout(new QVBoxLayout(FContent))
{
    // Rows always span the box's width; only their number can outgrow it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    // Rows stack from the top; the stretch below them takes what is left.
    FLayout->addStretch(1);
    setWidget(FContent);
}

QSize TWorkerMeterBox::sizeHint() const
{
    return {QScrollArea::sizeHint().width(), 3 * fontMetrics().height()};
}

TWorkerMeterBox::~TWorkerMeterBox()
{
    // The rows' panels live in FContent, which QScrollArea deletes after us;
    // free the rows first so that no panel is deleted twice.
    FMeters.clear();
}

void TWorkerMeterBox::SetMeterCount(std::int32_t n)
{
    const std::size_t wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    while (FMeters.size() > wanted)
        FMeters.pop_back();
    while (FMeters.size() < wanted) {
        auto meter = std::make_unique<TWorkerMeter>(FContent);
        FLayout->insertWidget(static_cast<int>(FMeters.size()), meter->Panel());
        // Shown at once, not later from the event loop, so a worker's first
        // report already finds its row on screen.
        meter->Panel()->show();
        FMeters.push_back(std::move(meter));
    }
}

TWorkerMeter* TWorkerMeterBox::MeterAt(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= FMeters.size())
        return nullptr;
    return FMeters[static_cast<std::size_t>(index)].get();
}

const TWorkerMeter* TWorkerMeterBox::Meter(std::int32_t index) const
{
    return MeterAt(index);
}

void TWorkerMeterBox::SetMeterCaption(std::int32_t index, const QString& text)
{
    if (TWorkerMeter* meter = MeterAt(index))
        meter->Label()->setText(text);
}

void TWorkerMeterBox::SetMeterPosition(std::int32_t index, std::int32_t value)
{
    if (TWorkerMeter* meter = MeterAt(index))
        meter->Bar()->setValue(value);
}

void TWorkerMeterBox::SetMeterVisible(std::int32_t index, bool visible)
{
    if (TWorkerMeter* meter = MeterAt(index))
        meter->Panel()->setVisible(visible);
}

} // namespace corva
