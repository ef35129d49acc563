/*
 * Computes the chosen checksums of one file and shows them in a report, together with a verdict on
 * a checksum the user may have pasted. StartRun resolves the path, opens the file once to learn
 * its size and any error, and starts a background run. Each finished job is copied into
 * FWork.Jobs; the run's Complete signal makes ShowReport turn the jobs into lines, and Ended makes
 * FinishRun clear them and end the host's task. The functions that resolve the path and build the
 * report lines take plain values and touch no controls.
 */
#include "PageSingleFile.h"

#include "app/FormReport.h"
#include "app/FrameHashMethodBoxes.h"
#include "app/FrameProgress.h"
#include "app/Settings.h"
#include "app/Shell.h"
#include "formats/DigestFormat.h"
#include "pipeline/DigestTasks.h"
#include "pipeline/HashWorker.h"
#include "platform/FileAccess.h"
#include "widgets/MessageLayer.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

// An empty Error in the result means that the path can be used. When the file is not found, the
// resolved path is returned along with the message.
TSingleFileTarget ResolveSingleFilePath(const QString& text)
{
    const QString path = QDir::fromNativeSeparators(text);
#ifdef Q_OS_WIN
    // A drive colon also counts as a folder here, so "C:a.txt" passes this test while the bare
    // name "a.txt" is refused.
    const bool hasFolder = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char(':'));
#else
    const bool hasFolder = path.contains(QLatin1Char('/'));
#endif
    if (!hasFolder) {
        return {QString(), QStringLiteral("Please use full path for file.")};
    }
    // A path without a root is taken from the root of the current drive (on
    // POSIX, the one root).
    QString resolved = path;
    if (QDir::isRelativePath(path)) {
        const QString root = QDir(QDir::currentPath()).rootPath();
        // The root ends with a slash, so a slash at the start of the path is dropped before
        // joining. With the root "/", "docs/../a.txt" is joined to "/docs/../a.txt" and cleaned to
        // "/a.txt".
        resolved = QDir::cleanPath(root + (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path));
    }
    resolved = QDir::toNativeSeparators(resolved);
    if (!FileExists(resolved)) {
        return {resolved, QStringLiteral("File not found: \r") + resolved};
    }
    return {resolved, QString()};
}

QStringList SingleFileReportLines(
    const QString& fileName, std::int64_t fileSize, const THashFileInfoList& jobs, const QString& expected)
{
    // The lines are the header, a blank, the file name, its size, the verdict if there is one, a
    // blank, and then one line for each method of each job. Results keep the order of the job
    // list, and within a job the order of the method ordinals.
    QStringList lines = ChecksumsHeader(QString()).split(QStringLiteral("\r\n"));
    lines.removeLast(); // the header ends with a line end
    lines << QString() << fileName << QStringLiteral("%1 bytes").arg(fileSize);
    // The verdict on a pasted checksum comes first, where it is seen at once.
    lines << ExpectedChecksumLines(expected, jobs) << QString();
    for (const auto& job : jobs) {
        for (int m = 0; m < hash::HashMethodCount; ++m) {
            if (!hash::HasMethod(job->Methods, m)) {
                continue;
            }
            // A job that failed has no digests to show, so its error text stands in their place on
            // the line of each of its methods.
            const QString value
                = job->ErrorText.isEmpty() ? job->Results.Digests[static_cast<std::size_t>(m)] : job->ErrorText;
            lines << QString::fromStdString(hash::HashMethodName(m)) + QStringLiteral(": ") + value;
        }
    }
    return lines;
}

QStringList ExpectedChecksumLines(const QString& expected, const THashFileInfoList& jobs)
{
    // Blanks around a pasted checksum are ignored. If nothing else is left, no comparison was
    // asked for and the report gets no verdict lines.
    const QString wanted = expected.trimmed();
    if (wanted.isEmpty()) {
        return {};
    }
    QStringList matches;
    // Collects the methods whose jobs ended without an error. It stays 0 if every job failed, and
    // then no advice on the length is given.
    hash::THashMethods computed = 0;
    for (const auto& job : jobs) {
        if (!job->ErrorText.isEmpty()) {
            continue;
        }
        for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
            const int m = method.Ordinal();
            if (!hash::HasMethod(job->Methods, m)) {
                continue;
            }
            computed |= hash::MethodBit(m);
            const QString& digest = job->Results.Digests[static_cast<std::size_t>(m)];
            const QString name = QLatin1String(method.Name);
            // The only digests other tools print in another order are rhash's.
            const QString foreign = hash::ForeignDigestText(method, digest);
            // Letter case does not matter. The loops go on after a match, so if several methods
            // gave the same digest, all of them would be named.
            if (digest.compare(wanted, Qt::CaseInsensitive) == 0) {
                matches << name;
            } else if (foreign != digest && foreign.compare(wanted, Qt::CaseInsensitive) == 0) {
                matches << name + QStringLiteral(" (in rhash's byte order)");
            }
        }
    }
    // The leading blank line separates the verdict from the file size above it in the report.
    QStringList lines{QString(), QStringLiteral("Expected checksum: ") + wanted};
    if (!matches.isEmpty()) {
        lines << QStringLiteral("Matches: ") + matches.join(QStringLiteral(", "));
        return lines;
    }
    lines << QStringLiteral("Matches: none of the checksums above.");
    if (computed == 0) {
        return lines; // the file could not be read: nothing more to say
    }
    // Checked over the whole text, so one stray character, such as a space in the middle, makes it
    // fail.
    const bool hex = std::all_of(wanted.begin(), wanted.end(),
        [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); });
    QStringList others;
    bool lengthComputed = false;
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        // Compares the length of the pasted text with the digits of each method. An MD5 checksum
        // has 32, so a text of 32 characters adds MD5 to the list, and if MD5 was computed the
        // length needs no further explanation.
        if (method.Digits() == wanted.size()) {
            lengthComputed = lengthComputed || hash::HasMethod(computed, method.Ordinal());
            others << QLatin1String(method.Name);
        }
    }
    // Tested first, because advice about the length would mislead for a text that is no checksum
    // at all. If the text is hexadecimal and a method of its length was computed, no line is
    // added: the checksum simply differs.
    if (!hex) {
        lines << QStringLiteral("It is not a checksum: only the digits 0-9 and letters a-f make one.");
    } else if (!lengthComputed && !others.isEmpty()) {
        // The last two texts are filled in by one call, so a percent sign in a method name could
        // not be taken for a place marker.
        lines << QStringLiteral("A checksum of %1 digits comes from %2, which %3 not chosen.")
                     .arg(wanted.size())
                     .arg(others.join(QStringLiteral(", ")),
                         others.size() > 1 ? QStringLiteral("were") : QStringLiteral("was"));
    } else if (others.isEmpty()) {
        lines << QStringLiteral("No method gives a checksum of %1 digits.").arg(wanted.size());
    }
    return lines;
}

TPageSingleFile::TPageSingleFile(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("PageSingleFile"));
    // Must come before ConnectEvents, which uses the controls made here as senders.
    BuildLayout();
    ConnectEvents();
}

void TPageSingleFile::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("File:"), this);
    EditFile = new QLineEdit(this);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    EditFile->setPlaceholderText(
        QStringLiteral("Type full path to file, or click button to select, or drag and drop from Explorer."));
    EditFile->setToolTip(EditFile->placeholderText());
    label->setBuddy(EditFile);
    ButtonBrowseFile = new QPushButton(QStringLiteral("..."), this);
    ButtonBrowseFile->setObjectName(QStringLiteral("ButtonBrowseFile"));
    ButtonBrowseFile->setToolTip(QStringLiteral("Browse for File"));
    ButtonBrowseFile->setFixedWidth(32);
    fileRow->addWidget(label);
    fileRow->addWidget(EditFile, 1);
    fileRow->addWidget(ButtonBrowseFile);
    layout->addLayout(fileRow);

    auto* expectedRow = new QHBoxLayout;
    auto* expectedLabel = new QLabel(QStringLiteral("&Expected:"), this);
    EditExpected = new QLineEdit(this);
    EditExpected->setObjectName(QStringLiteral("EditExpected"));
    EditExpected->setPlaceholderText(QStringLiteral("Optional: a published checksum to compare with"));
    EditExpected->setToolTip(QStringLiteral("Paste a published checksum of any method, in any letter case: "
                                            "the report says which method's checksum it is."));
    EditExpected->setClearButtonEnabled(true);
    expectedLabel->setBuddy(EditExpected);
    // The captions line up, so the two boxes start at the same place.
    expectedLabel->setMinimumWidth(std::max(label->sizeHint().width(), expectedLabel->sizeHint().width()));
    // Takes the width just given to the other caption, which is the larger of the two size hints.
    label->setMinimumWidth(expectedLabel->minimumWidth());
    expectedRow->addWidget(expectedLabel);
    expectedRow->addWidget(EditExpected, 1);
    // Leaves free the width of the browse button and the gap before it, so that this edit ends
    // below the end of the file edit.
    expectedRow->addSpacing(ButtonBrowseFile->width() + fileRow->spacing());
    layout->addLayout(expectedRow);

    auto* group = new QGroupBox(QStringLiteral("Hash Methods"), this);
    group->setObjectName(QStringLiteral("GroupMethods"));
    auto* groupLayout = new QVBoxLayout(group);
    FrameMethods = new TFrameHashMethodBoxes(group);
    FrameMethods->setObjectName(QStringLiteral("FrameMethods"));
    groupLayout->addWidget(FrameMethods);
    layout->addWidget(group);

    FrameSingleFileProgress = new TFrameProgress(this);
    FrameSingleFileProgress->setObjectName(QStringLiteral("FrameSingleFileProgress"));
    layout->addWidget(FrameSingleFileProgress, 1);
}

void TPageSingleFile::ConnectEvents()
{
    // Each job is copied, so the report does not depend on how long the run keeps its own. The
    // list grows in the order in which jobs are reported.
    connect(&FWork.Run, &THashFilesRun::FileHashed, this,
        [this](std::int64_t, const THashFileInfo& job) { FWork.Jobs.push_back(std::make_unique<THashFileInfo>(job)); });
    connect(&FWork.Run, &THashFilesRun::Complete, this, &TPageSingleFile::ShowReport);
    connect(&FWork.Run, &THashFilesRun::Ended, this, &TPageSingleFile::FinishRun);
    connect(ButtonBrowseFile, &QPushButton::clicked, this, &TPageSingleFile::ButtonBrowseFileClick);
    connect(FrameMethods, &TFrameHashMethodBoxes::SelectedMethodsChanged, this, [this] { FHost.UpdateControls(); });
    // The expected checksum is not connected, because it has no influence on whether Go is
    // enabled.
    connect(EditFile, &QLineEdit::textChanged, this, [this] { FHost.UpdateControls(); });
}

void TPageSingleFile::ButtonBrowseFileClick()
{
    const QString current = EditFile->text();
    // The dialog opens in the folder of the current path if that folder exists, and gets an empty
    // start otherwise.
    const QString start = !current.isEmpty() && DirectoryExists(QFileInfo(current).absolutePath())
        ? QFileInfo(current).absolutePath()
        : QString();
    const QString chosen = RunBrowseDialog(
        this, {TBrowseRequest::OpenFile, QStringLiteral("Select File"), start, QStringLiteral("All Files (*)")});
    // A cancelled dialog gives an empty name and leaves the edit as it was.
    if (!chosen.isEmpty()) {
        EditFile->setText(QDir::toNativeSeparators(chosen));
    }
}

bool TPageSingleFile::UpdateGoEnabled()
{
    // Asks for some text and at least one method. Whether the path leads to a file is checked in
    // StartRun, where the user can be told.
    return !EditFile->text().isEmpty() && FrameMethods->GetSelectedMethods() != 0;
}

void TPageSingleFile::EnableInputs(bool enabled)
{
    // The expected checksum is locked as well: ShowReport reads it from the edit at the end of the
    // run, so it has to stay as it was at the start.
    for (QWidget* input : std::initializer_list<QWidget*>{EditFile, ButtonBrowseFile, EditExpected, FrameMethods}) {
        input->setEnabled(enabled);
    }
}

void TPageSingleFile::AbortTask()
{
    // Just asks the run to stop; FinishRun restores the page when the run reports its end.
    FWork.Run.Abort();
}

bool TPageSingleFile::IsBusy() const
{
    return FWork.Run.IsRunning();
}

void TPageSingleFile::RegisterProperties(TPropertyStore& store)
{
    // The chosen methods are not stored here. They travel through the settings, in ApplySettings
    // and CollectSettings.
    store.Add(EditFile, StoredProperties.SingleFilePath);
}

void TPageSingleFile::DropName(const QString& name)
{
    // A folder fails this test too, so dropping one shows the message and keeps the path already
    // entered.
    if (FileExists(name)) {
        EditFile->setText(name);
    } else {
        Messages().ShowMessage(QStringLiteral(
            "Single file checksum can only be run on a file; please drag a specific file from the folder."));
    }
}

void TPageSingleFile::ApplySettings(const TSettings& settings)
{
    FrameMethods->SetSelectedMethods(settings.SingleFileMethods);
}

void TPageSingleFile::CollectSettings(TSettings& settings) const
{
    settings.SingleFileMethods = FrameMethods->GetSelectedMethods();
}

void TPageSingleFile::AdjustFonts()
{
    FrameSingleFileProgress->UseSmallRows();
}

void TPageSingleFile::Go()
{
    StartRun();
}

void TPageSingleFile::StartRun()
{
    // The edit keeps what the user typed; the run and the report use the resolved path.
    const TSingleFileTarget target = ResolveSingleFilePath(EditFile->text());
    if (!target.Error.isEmpty()) {
        Messages().ShowMessage(target.Error);
        return;
    }
    FrameSingleFileProgress->Begin(
        QStringLiteral("Creating file checksums..."), QStringLiteral("Initializing..."), false);

    TReadFile file;
    // A trial opening, so that a file that cannot be read is reported here, with its reason,
    // before any task begins.
    if (const TReadFile::TOpenResult opened = file.OpenExisting(target.Path);
        opened != TReadFile::TOpenResult::Opened) {
        // Takes back the Begin above. No run has started, so no Ended signal would do it.
        FrameSingleFileProgress->SetIdle();
        Messages().ShowMessage(
            QStringLiteral("Unable to open file:\r") + target.Path + u'\r' + OpenFailureText(opened) + u'.');
        return;
    }
    // The size is taken from the open file and serves both the progress frame and the report. The
    // file is then closed, since the run gets its path and not this object.
    const std::int64_t fileSize = file.Size();
    file.Close();

    const TSettings& settings = FHost.Settings();
    TSingleFileWork& work = FWork;
    work.FileSize = fileSize;
    work.FileName = target.Path;
    // Emptied before the start, because FileHashed appends and older results would otherwise
    // appear in the report.
    work.Jobs.clear();

    THashFilesParams params;
    params.Files.append(target.Path);
    params.Methods = FrameMethods->GetSelectedMethods();
    // One job per method when several workers run, so the methods run side by side.
    params.JobPerMethod = true;
    params.Workers = {settings.ThreadCount, settings.SingleThreadOnCD};
    params.Volume = VolumeOfPath(target.Path);
    params.ProgressIntervalMs = MeterRefreshMs;

    // The frame follows the run and the host's task begins before Start, so that a run that ends
    // quickly finds both in place.
    FrameSingleFileProgress->Follow(work.Run, fileSize);
    FHost.BeginTask(TaskCode());
    work.Run.Start(params);
}

void TPageSingleFile::ShowReport()
{
    FrameSingleFileProgress->ShowStatus(QStringLiteral("Creating report..."));
    // Needs the jobs, name and size that FinishRun clears, so it depends on Complete being handled
    // before Ended.
    const QStringList lines = SingleFileReportLines(FWork.FileName, FWork.FileSize, FWork.Jobs, EditExpected->text());
    TFormReport* report = FHost.FormReport();
    report->BeginReport(FHost.Settings().ReportFontName, FHost.Settings().ReportFontSize);
    report->AddLines(lines);
    report->EndReport();
    FrameSingleFileProgress->Show(QString(), QStringLiteral("Viewing report."));
    report->ShowModal();
    // Saved once ShowModal has returned, so that the state is the one the user left.
    ReportFormState().Save(*report, FHost.Store());
}

void TPageSingleFile::FinishRun(const THashFilesResult& result)
{
    TSingleFileWork& work = FWork;
    // The results belong to one run. By now the report has used them, and after an abort or
    // failure they are dropped in the same way.
    work.Jobs.clear();
    work.FileSize = 0;
    work.FileName.clear();
    const bool failed = result.Outcome == THashFilesOutcome::NoWorkers || result.Outcome == THashFilesOutcome::Failed;
    // A failure shows the run's own error text, an abort the shared abort text, and anything else
    // counts as done.
    FrameSingleFileProgress->SetIdle(failed                ? result.Error
            : result.Outcome == THashFilesOutcome::Aborted ? TFrameProgress::AbortedText()
                                                           : TFrameProgress::DoneText());
    // The task ends before the message below, so the host already knows the page is free when the
    // user reads the error.
    FHost.EndTask();
    // No worker could start, or one failed: the run says why.
    if (failed) {
        Messages().ShowMessage(result.Error);
    }
}

} // namespace corva
