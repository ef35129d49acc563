#include "app/WorkerMeter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

namespace corva {

namespace {

constexpr int MeterBarWidth = 125;
constexpr int MeterBarMargin = 2;

// A caption that does not fit loses its middle to "…" (a path keeps its
// start and its file name); text() stays the whole caption.
class TElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        if (shown == text()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, static_cast<int>(alignment()), shown);
    }
};

} // namespace

TWorkerMeter::TWorkerMeter(QWidget* box)
    : FPanel(new QFrame(box))
    , FLabel(nullptr)
    , FBar(nullptr)
{
    FPanel->setFrameShape(QFrame::NoFrame);
    // Qt widgets paint double-buffered already, so the frequent bar updates
    // do not flicker without further help.

    FBar = new QProgressBar(FPanel);
    FBar->setFixedWidth(MeterBarWidth);
    FBar->setRange(0, 100);
    FBar->setValue(0);
    FBar->setTextVisible(false);

    FLabel = new TElidedLabel(QStringLiteral("Thread Idle"), FPanel);
    // A long path is clipped instead of widening the row past the box.
    FLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    const int labelHeight = FLabel->sizeHint().height();
    FPanel->setFixedHeight(labelHeight + 2 * MeterBarMargin);

    auto* layout = new QHBoxLayout(FPanel);
    layout->setContentsMargins(0, MeterBarMargin, MeterBarMargin, MeterBarMargin);
    layout->setSpacing(MeterBarMargin);
    layout->addWidget(FLabel, 1);
    layout->addWidget(FBar, 0);
}

TWorkerMeter::~TWorkerMeter()
{
    delete FLabel;
    delete FBar;
    delete FPanel;
}

} // namespace corva
