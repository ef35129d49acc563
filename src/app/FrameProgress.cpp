/*
 * Shows a run's progress as a caption, one meter per worker, a status line and a bar. Each Follow
 * drops the connections and counts of the run before, then connects the new run's signals to code
 * that updates the counts and the widgets. HashingStarted has to come before the step reports,
 * since StartRows makes the meters that these address by worker index. The two digest runs move
 * the bar by finished files, THashFilesRun by bytes.
 */
#include "app/FrameProgress.h"

#include "app/WorkerMeterBox.h"
#include "pipeline/DigestRuns.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

namespace {

QString MethodNames(hash::THashMethods methods)
{
    QStringList names;
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        if (hash::HasMethod(methods, m)) {
            names << QString::fromStdString(hash::HashMethodName(m));
        }
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// Rounds down, so 100 appears only once done has reached total: 199 of 200 gives 99. A total of 0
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
            // Equals r + add - total without forming the sum. Both are below total, so one
            // subtraction brings r back below it.
            r -= total - add;
            ++q;
        } else {
            r += add;
        }
    };
    // Long multiplication by the bits of 100, highest first. After each round, quotient * total +
    // remainder equals done times the bits taken so far. For done 1 and total 3 the quotient runs
    // 0, 1, 2, 4, 8, 16, 33 and the remainder ends at 1.
    for (int bit = 6; bit >= 0; --bit) { // 100 = 0b1100100
        quotient *= 2;
        addModulo(quotient, remainder, remainder);
        if ((100U >> bit) & 1U)
            addModulo(quotient, remainder, done);
    }
    return static_cast<std::int32_t>(quotient);
}

TFrameProgress::TFrameProgress(QWidget* parent)
    : QFrame(parent)
    , LabelTaskCaption(new QLabel(this))
    , BoxWorkerMeters(new TWorkerMeterBox(this))
    , LabelTaskStatus(new QLabel(this))
    , ProgressBarTask(new QProgressBar(this))
{
    LabelTaskCaption->setObjectName(QStringLiteral("LabelTaskCaption"));
    BoxWorkerMeters->setObjectName(QStringLiteral("BoxWorkerMeters"));
    LabelTaskStatus->setObjectName(QStringLiteral("LabelTaskStatus"));
    ProgressBarTask->setObjectName(QStringLiteral("ProgressBarTask"));

    BoxWorkerMeters->setFrameShape(QFrame::NoFrame);
    ProgressBarTask->setFixedHeight(17);
    ProgressBarTask->setRange(0, 100);
    ProgressBarTask->setValue(0);
    ProgressBarTask->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LabelTaskCaption);
    layout->addWidget(BoxWorkerMeters, 1);
    layout->addWidget(LabelTaskStatus);
    layout->addWidget(ProgressBarTask);
}

void TFrameProgress::Begin(const QString& caption, const QString& status, bool marquee)
{
    BoxWorkerMeters->SetMeterCount(0);
    LabelTaskCaption->setText(caption);
    LabelTaskStatus->setText(status);
    SetMarquee(marquee);
}

// repaint draws at once, so the text is seen even if the caller then keeps the event loop waiting.
void TFrameProgress::ShowStatus(const QString& status)
{
    LabelTaskStatus->setText(status);
    LabelTaskStatus->repaint();
}

void TFrameProgress::Show(const QString& caption, const QString& status)
{
    LabelTaskStatus->setText(status);
    LabelTaskCaption->setText(caption);
    repaint();
}

void TFrameProgress::UseSmallRows()
{
    QFont small = font();
    small.setPointSizeF(std::max(1.0, small.pointSizeF() - 1));
    BoxWorkerMeters->setFont(small);
}

// The connections are cut by their handles, as a lambda cannot be named to disconnect. The counts
// restart at 0 for the next run; the widgets keep what they show.
void TFrameProgress::StopFollowing()
{
    for (const QMetaObject::Connection& connection : FFollowing) {
        disconnect(connection);
    }
    FFollowing.clear();
    FFilesFound = 0;
    FFilesDone = 0;
    FErrors = 0;
    FBytesTotal = 0;
    FBytesDone = 0;
}

void TFrameProgress::StartRows(int workers, std::int64_t files)
{
    FFilesFound = files;
    SetMarquee(false);
    // Down to 0 first, so the new rows do not build on those of a run before, which WorkerEnded
    // may have hidden.
    BoxWorkerMeters->SetMeterCount(0);
    BoxWorkerMeters->SetMeterCount(workers);
    ProgressBarTask->setValue(0);
    LabelTaskStatus->clear();
}

void TFrameProgress::Follow(TCreateDigestRun& run, std::int32_t prefixLength)
{
    StopFollowing();
    FFollowing.push_back(connect(&run, &TCreateDigestRun::ListProgress, this, [this](std::int64_t files) {
        LabelTaskStatus->setText(QStringLiteral("Building file list. %1 files found...").arg(files));
    }));
    FFollowing.push_back(
        connect(&run, &TCreateDigestRun::HashingStarted, this, [this](int workers, std::int64_t files) {
            LabelTaskCaption->setText(QStringLiteral("Creating file checksums..."));
            StartRows(workers, files);
        }));
    FFollowing.push_back(connect(&run, &TCreateDigestRun::Progress, this,
        [this, prefixLength](THashWorker* worker, std::int64_t position, std::int64_t size) {
            // mid drops the first prefixLength characters: with 8, "C:/data/sub/a.txt" is shown as
            // "sub/a.txt".
            ShowWorkerStep(worker->Index(), worker->FileName().mid(prefixLength), position, size);
        }));
    FFollowing.push_back(connect(&run, &TCreateDigestRun::FileHashed, this, [this] {
        ++FFilesDone;
        ShowFilesDone(FFilesDone, FFilesFound);
        LabelTaskStatus->setText(QStringLiteral("%1 of %2 files completed...").arg(FFilesDone).arg(FFilesFound));
    }));
    // The row is hidden, not removed, since the other workers still address theirs by index.
    FFollowing.push_back(connect(&run, &TCreateDigestRun::WorkerEnded, this,
        [this](THashWorker* worker) { BoxWorkerMeters->SetMeterVisible(worker->Index(), false); }));
    FFollowing.push_back(
        connect(&run, &TCreateDigestRun::Writing, this, [this] { ShowStatus(QStringLiteral("Creating report...")); }));
}

void TFrameProgress::Follow(TTestDigestRun& run)
{
    StopFollowing();
    FFollowing.push_back(connect(&run, &TTestDigestRun::HashingStarted, this, &TFrameProgress::StartRows));
    // The names as the digest writes them.
    FFollowing.push_back(connect(
        &run, &TTestDigestRun::Progress, this, [this](THashWorker* worker, std::int64_t position, std::int64_t size) {
            ShowWorkerStep(worker->Index(), worker->FileName(), position, size);
        }));
    FFollowing.push_back(connect(&run, &TTestDigestRun::FileTested, this, [this](THashWorker*, TFileVerdict verdict) {
        ++FFilesDone;
        ShowFilesDone(FFilesDone, FFilesFound);
        // Any verdict other than Passed adds one error, whatever its kind.
        FErrors += verdict != TFileVerdict::Passed ? 1 : 0;
        LabelTaskStatus->setText(
            QStringLiteral("%1 of %2 files completed. %3 errors.").arg(FFilesDone).arg(FFilesFound).arg(FErrors));
    }));
    FFollowing.push_back(connect(&run, &TTestDigestRun::WorkerEnded, this,
        [this](THashWorker* worker) { BoxWorkerMeters->SetMeterVisible(worker->Index(), false); }));
}

void TFrameProgress::Follow(THashFilesRun& run, std::int64_t fileSize)
{
    StopFollowing();
    FFollowing.push_back(
        connect(&run, &THashFilesRun::HashingStarted, this, [this, fileSize](int workers, std::int64_t jobs) {
            // The file counts once per job: 1,000 bytes and 3 jobs make a total of 3,000.
            FBytesTotal = fileSize * jobs;
            StartRows(workers, jobs);
        }));
    FFollowing.push_back(connect(&run, &THashFilesRun::Progress, this,
        [this](THashWorker* worker, std::int64_t position, std::int64_t size, std::int64_t count) {
            // count is what this report adds, summed over all workers; position and size describe
            // the reporting worker's own job.
            FBytesDone += count;
            // An empty file leaves the total at 0; the bar and the status then stay as StartRows
            // set them.
            if (FBytesTotal > 0) {
                const double percent = static_cast<double>(FBytesDone) * 100.0 / static_cast<double>(FBytesTotal);
                ProgressBarTask->setValue(static_cast<int>(percent));
                LabelTaskStatus->setText(QLocale().toString(percent, 'f', 2) + QStringLiteral(" complete."));
            }
            TWorkerMeterBox* box = BoxWorkerMeters;
            // Reports held back between refreshes may skip a job's first
            // step: the row is named after the methods of the job the worker
            // holds at this report.
            if (position != size) {
                box->SetMeterCaption(worker->Index(), MethodNames(worker->Methods()));
            }
            if (position == 0) {
                box->SetMeterPosition(worker->Index(), 0);
            }
            // A finished job empties its row, so it does not show old method names while the
            // worker has no job. An empty file, with position and size both 0, ends up here too.
            if (position == size) {
                box->SetMeterCaption(worker->Index(), QString());
                box->SetMeterPosition(worker->Index(), 0);
            } else if (size != 0) {
                box->SetMeterPosition(worker->Index(),
                    ProgressPercent(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(size)));
            }
        }));
    FFollowing.push_back(connect(&run, &THashFilesRun::WorkerEnded, this,
        [this](THashWorker* worker) { BoxWorkerMeters->SetMeterVisible(worker->Index(), false); }));
}

void TFrameProgress::SetMarquee(bool on)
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

QString TFrameProgress::StatusText() const
{
    return LabelTaskStatus->text();
}

bool TFrameProgress::IsMarquee() const
{
    // Read back from the range, so no separate flag can get out of step with the bar.
    return ProgressBarTask->minimum() == 0 && ProgressBarTask->maximum() == 0;
}

// Changes the widgets only: a run still followed goes on updating them until StopFollowing.
void TFrameProgress::SetIdle(const QString& status)
{
    LabelTaskCaption->clear();
    LabelTaskStatus->setText(status);
    SetMarquee(false);
    ProgressBarTask->setValue(0);
    BoxWorkerMeters->SetMeterCount(0);
}

void TFrameProgress::ShowWorkerStep(int index, const QString& file, std::int64_t position, std::int64_t size)
{
    // The name is set only at position 0, so a run has to report the start of each file. An empty
    // file gets its name here and goes straight to 100 below.
    if (position == 0) {
        BoxWorkerMeters->SetMeterCaption(index, file);
        BoxWorkerMeters->SetMeterPosition(index, 0);
    }
    if (position == size) {
        BoxWorkerMeters->SetMeterPosition(index, 100);
    } else if (size != 0) {
        BoxWorkerMeters->SetMeterPosition(
            index, ProgressPercent(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(size)));
    }
}

// Negative counts become 0, since the cast to unsigned would turn them into huge numbers. 3 of 8
// files gives 37; with no files found the bar stays at 0.
void TFrameProgress::ShowFilesDone(std::int64_t done, std::int64_t found)
{
    ProgressBarTask->setValue(ProgressPercent(static_cast<std::uint64_t>(std::max<std::int64_t>(done, 0)),
        static_cast<std::uint64_t>(std::max<std::int64_t>(found, 0))));
}

} // namespace corva
