// The per-worker progress box: one row per worker, the row's index being the
// worker's slot index.
#pragma once

#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace corva {

class TWorkerMeter;

class TWorkerMeterBox : public QScrollArea {
    Q_OBJECT

public:
    explicit TWorkerMeterBox(QWidget* parent = nullptr);
    ~TWorkerMeterBox() override;

    // Rows below n keep their texts and positions; a negative n is 0.
    void SetMeterCount(std::int32_t n);
    // An index at or above the row count is ignored.
    void SetMeterCaption(std::int32_t index, const QString& text);
    void SetMeterPosition(std::int32_t index, std::int32_t value);
    // A hidden row takes no space; the others close up and keep their indexes.
    void SetMeterVisible(std::int32_t index, bool visible);

    std::int32_t MeterCount() const { return static_cast<std::int32_t>(FMeters.size()); }
    // The same whatever the rows: the page's layout gives the box its free
    // space, which rows coming and going must not take from the other controls.
    QSize sizeHint() const override;
    // The row of a slot, nullptr for an index out of range.
    const TWorkerMeter* Meter(std::int32_t index) const;

private:
    TWorkerMeter* MeterAt(std::int32_t index) const;

    QWidget* FContent;
    QVBoxLayout* FLayout;
    std::vector<std::unique_ptr<TWorkerMeter>> FMeters;
};

} // namespace corva
