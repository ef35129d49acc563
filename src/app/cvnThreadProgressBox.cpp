#include "app/cvnThreadProgressBox.h"

#include "app/cvnProgressMeter.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace corva {

TcvnThreadProgressBox::TcvnThreadProgressBox(QWidget* parent)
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

QSize TcvnThreadProgressBox::sizeHint() const
{
    return {QScrollArea::sizeHint().width(), 3 * fontMetrics().height()};
}

TcvnThreadProgressBox::~TcvnThreadProgressBox()
{
    // The rows' panels live in FContent, which QScrollArea deletes after us;
    // free the rows first so that no panel is deleted twice.
    FMeters.clear();
}

void TcvnThreadProgressBox::SetMeterCount(std::int32_t n)
{
    const std::size_t wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    while (FMeters.size() > wanted)
        FMeters.pop_back();
    while (FMeters.size() < wanted) {
        auto meter = std::make_unique<TcvnProgMeter>(FContent);
        FLayout->insertWidget(static_cast<int>(FMeters.size()), meter->Panel());
        // Shown at once, not later from the event loop, so a worker's first
        // report already finds its row on screen.
        meter->Panel()->show();
        FMeters.push_back(std::move(meter));
    }
}

TcvnProgMeter* TcvnThreadProgressBox::MeterAt(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= FMeters.size())
        return nullptr;
    return FMeters[static_cast<std::size_t>(index)].get();
}

const TcvnProgMeter* TcvnThreadProgressBox::Meter(std::int32_t index) const
{
    return MeterAt(index);
}

void TcvnThreadProgressBox::SetMeterCaption(std::int32_t index, const QString& text)
{
    if (TcvnProgMeter* meter = MeterAt(index))
        meter->Label()->setText(text);
}

void TcvnThreadProgressBox::SetMeterPosition(std::int32_t index, std::int32_t value)
{
    if (TcvnProgMeter* meter = MeterAt(index))
        meter->Bar()->setValue(value);
}

void TcvnThreadProgressBox::SetMeterVisible(std::int32_t index, bool visible)
{
    if (TcvnProgMeter* meter = MeterAt(index))
        meter->Panel()->setVisible(visible);
}

} // namespace corva
