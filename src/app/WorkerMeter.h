// One row of the per-worker progress box: the file (or methods) a worker is
// busy with and a bar for that file.
#pragma once

class QFrame;
class QLabel;
class QProgressBar;
class QWidget;

namespace corva {

// A plain object, not a widget: it owns the three controls of its row and
// frees them when it goes.
class TWorkerMeter {
public:
    // The row's panel is created inside box (the box's content widget).
    explicit TWorkerMeter(QWidget* box);
    ~TWorkerMeter();
    TWorkerMeter(const TWorkerMeter&) = delete;
    TWorkerMeter& operator=(const TWorkerMeter&) = delete;

    QFrame* Panel() const { return FPanel; }
    QLabel* Label() const { return FLabel; }
    QProgressBar* Bar() const { return FBar; }

private:
    QFrame* FPanel;
    QLabel* FLabel;
    QProgressBar* FBar;
};

} // namespace corva
