// The progress frame of a task page: the task's phase, one row per worker,
// a status line and a bar for the whole task.
#pragma once

#include <QFrame>
#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QProgressBar;

namespace corva {

class TWorkerMeterBox;
class TCreateDigestRun;
class TTestDigestRun;
class THashFilesRun;

// How often a worker's row is refreshed inside a file: each refresh stops
// the worker until the window has drawn it.
inline constexpr int MeterRefreshMs = 40;

// Percentage of a file (or of a task's files) done: done * 100 / total,
// truncated, exact for any 64-bit size; 0 for a total of 0, never above 100.
std::int32_t ProgressPercent(std::uint64_t done, std::uint64_t total);

class TFrameProgress : public QFrame {
    Q_OBJECT

public:
    explicit TFrameProgress(QWidget* parent = nullptr);

    // A task begins: its caption and status, no rows yet, and the bar a
    // marquee while the amount of work is not known.
    void Begin(const QString& caption, const QString& status, bool marquee);
    // Shows what the frame shows from now on with each event of run (the
    // previous run's events no longer): its rows, its status and its bar.
    // A create run's names lose their first prefixLength characters (the
    // folder); a hash run's jobs are fileSize bytes each.
    void Follow(TCreateDigestRun& run, std::int32_t prefixLength);
    void Follow(TTestDigestRun& run);
    void Follow(THashFilesRun& run, std::int64_t fileSize);
    // A status drawn at once: a long step or a modal window follows.
    void ShowStatus(const QString& status);
    // Caption and status, drawn at once.
    void Show(const QString& caption, const QString& status);
    // The workers' rows a point smaller than the frame's font.
    void UseSmallRows();

    // Marquee while the amount of work is not yet known; off returns to 0..100.
    void SetMarquee(bool on);
    bool IsMarquee() const;
    // The look between tasks: no caption, the status ("Done.", or how the
    // last task ended otherwise), bar at 0 in normal style, no rows.
    void SetIdle(const QString& status = DoneText());
    static QString DoneText() { return QStringLiteral("Done."); }
    static QString AbortedText() { return QStringLiteral("Aborted."); }

    // What the frame has counted of the run it follows: files found (-1
    // while unknown) and told done; of a hash run, bytes.
    std::int64_t FilesFound() const { return FFilesFound; }
    std::int64_t FilesDone() const { return FFilesDone; }
    std::int64_t BytesTotal() const { return FBytesTotal; }
    std::int64_t BytesDone() const { return FBytesDone; }
    // The status line as shown.
    QString StatusText() const;

private:
    QLabel* LabelTaskCaption;
    TWorkerMeterBox* BoxWorkerMeters;
    QLabel* LabelTaskStatus;
    QProgressBar* ProgressBarTask;

    // A worker's report from inside its file: position 0 starts the file
    // (its name on the row), position == size ends it.
    void ShowWorkerStep(int index, const QString& file, std::int64_t position, std::int64_t size);
    // The task's bar after another file; a count not yet known counts as 0.
    void ShowFilesDone(std::int64_t done, std::int64_t found);
    // Hashing begins with this many workers, for files (-1: not known yet).
    void StartRows(int workers, std::int64_t files);
    // Drops the connections to the run followed before, and starts counting anew.
    void StopFollowing();

    std::vector<QMetaObject::Connection> FFollowing;
    std::int64_t FFilesFound = 0;
    std::int64_t FFilesDone = 0;
    std::int64_t FErrors = 0;
    std::int64_t FBytesTotal = 0;
    std::int64_t FBytesDone = 0;
};

} // namespace corva
