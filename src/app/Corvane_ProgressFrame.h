// The progress frame of a task page: the task's phase, one row per worker,
// a status line and a bar for the whole task.
#pragma once

#include <QFrame>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace corva {

class TcvnThreadProgressBox;

// How often a worker's row is refreshed inside a file: each refresh stops
// the worker until the window has drawn it.
inline constexpr int MeterRefreshMs = 40;

// Percentage of a file (or of a task's files) done: done * 100 / total,
// truncated, exact for any 64-bit size; 0 for a total of 0, never above 100.
std::int32_t ProgressPercent(std::uint64_t done, std::uint64_t total);

class TFrameCvnProgress : public QFrame {
    Q_OBJECT

public:
    explicit TFrameCvnProgress(QWidget* parent = nullptr);

    // The tasks write into these directly.
    QLabel* LabelTaskCaption;
    TcvnThreadProgressBox* cvnThreadProgressBox1;
    QLabel* LabelTaskStatus;
    QProgressBar* ProgressBarTask;

    // Marquee while the amount of work is not yet known; off returns to 0..100.
    void SetMarquee(bool on);
    bool IsMarquee() const;
    // The look between tasks: no caption, the status ("Done.", or how the
    // last task ended otherwise), bar at 0 in normal style, no rows.
    void SetIdle(const QString& status = DoneText());
    static QString DoneText() { return QStringLiteral("Done."); }
    static QString AbortedText() { return QStringLiteral("Aborted."); }
    // A worker's report from inside its file: position 0 starts the file
    // (its name on the row), position == size ends it.
    void ShowWorkerStep(int index, const QString& file, std::int64_t position, std::int64_t size);
    // The task's bar after another file; a count not yet known counts as 0.
    void ShowFilesDone(std::int64_t done, std::int64_t found);
};

} // namespace corva
