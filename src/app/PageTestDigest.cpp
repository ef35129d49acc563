/*
 * Runs a digest test from its page, from the typed paths to the closed report. StartRun copies the
 * edits into FWork and starts the run, whose callback adds report lines to FWork.ReportBody as
 * files are tested. On Complete, ShowReport puts a head with the counts before those lines and
 * shows the report modally; on Ended, OnRunEnded turns the outcome into a status and a message,
 * and FinishRun puts the page back to idle. FinishRun also clears the paths in FWork, so whatever
 * prints or uses them has to come before it.
 */
#include "PageTestDigest.h"

#include "app/FormReport.h"
#include "app/FrameProgress.h"
#include "app/PageCreateDigest.h"
#include "app/Settings.h"
#include "app/Shell.h"
#include "pipeline/DigestTasks.h"
#include "platform/FileAccess.h"
#include "widgets/MessageLayer.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

// Cuts after the last separator without looking at the disk. On Windows "C:\sums/a.md5" has its
// colon at 1, backslash at 2 and slash at 7, so the first 8 characters come back: "C:\sums/".
QString FolderPartOf(const QString& path)
{
#ifdef Q_OS_WIN
    qsizetype last = -1;
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')}) {
        last = std::max(last, path.lastIndexOf(separator));
    }
#else
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
#endif
    // Keeping the separator lets "/a.md5" give "/", the root, where a cut before it would give an
    // empty text, which here means no folder at all.
    return last >= 0 ? path.left(last + 1) : QString();
}

// The layout has to be built first: ConnectEvents connects to the widgets that BuildLayout
// creates.
TPageTestDigest::TPageTestDigest(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("PageTestDigest"));
    BuildLayout();
    ConnectEvents();
}

void TPageTestDigest::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    // The edit and button come in as references to the page's pointer members, so the row fills
    // those members while it is being built.
    const auto editRow = [this, layout](const QString& caption, QLineEdit*& edit, const char* editName,
                             QPushButton*& button, const char* buttonName, const QString& buttonHint) {
        auto* label = new QLabel(caption, this);
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(editName));
        label->setBuddy(edit);
        button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QLatin1String(buttonName));
        button->setToolTip(buttonHint);
        button->setFixedWidth(32);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        layout->addWidget(label);
        layout->addLayout(row);
    };
    editRow(QStringLiteral("Digest File to Test:"), EditDigestFile, "EditDigestFile", ButtonBrowseDigestFile,
        "ButtonBrowseDigestFile", QStringLiteral("Browse for File"));
    EditDigestFile->setPlaceholderText(
        QStringLiteral("Type full path to digest file, or click button to select, or drag and drop from Explorer."));
    // The placeholder vanishes once the edit holds text; the tooltip keeps the same advice within
    // reach.
    EditDigestFile->setToolTip(EditDigestFile->placeholderText());
    editRow(QStringLiteral("Base Folder for Files in Digest:"), EditBaseFolder, "EditBaseFolder",
        ButtonBrowseBaseFolder, "ButtonBrowseBaseFolder", QStringLiteral("Browse for Folder"));

    CheckBoxVerbose = new QCheckBox(QStringLiteral("Verbose Report"), this);
    CheckBoxVerbose->setObjectName(QStringLiteral("CheckBoxVerbose"));
    CheckBoxVerbose->setToolTip(QStringLiteral("Select this to include passed files in report. Otherwise, only "
                                               "files that fail checksum matching are listed."));
    CheckBoxVerbose->setChecked(false);
    layout->addWidget(CheckBoxVerbose);

    FrameTestDigestProgress = new TFrameProgress(this);
    FrameTestDigestProgress->setObjectName(QStringLiteral("FrameTestDigestProgress"));
    layout->addWidget(FrameTestDigestProgress, 1);
}

void TPageTestDigest::ConnectEvents()
{
    connect(&FWork.Run, &TTestDigestRun::Complete, this, &TPageTestDigest::ShowReport);
    connect(&FWork.Run, &TTestDigestRun::Ended, this, &TPageTestDigest::OnRunEnded);
    // textChanged rather than textEdited: browsing, dropping and the command
    // line move the base folder as typing does.
    connect(EditDigestFile, &QLineEdit::textChanged, this, &TPageTestDigest::EditDigestFileChange);
    connect(ButtonBrowseDigestFile, &QPushButton::clicked, this, &TPageTestDigest::ButtonBrowseDigestFileClick);
    connect(ButtonBrowseBaseFolder, &QPushButton::clicked, this, &TPageTestDigest::ButtonBrowseBaseFolderClick);
    // UpdateGoEnabled depends on this text, so the host is told of each change.
    connect(EditDigestFile, &QLineEdit::textChanged, this, [this] { FHost.UpdateControls(); });
}

// Replaces the base folder at each change, even one typed by hand. Code that sets both edits must
// therefore set the digest first. A bare name such as "sums.md5" empties the base folder.
void TPageTestDigest::EditDigestFileChange(const QString& text)
{
    EditBaseFolder->setText(FolderPartOf(text));
}

void TPageTestDigest::ButtonBrowseDigestFileClick()
{
    const QString folder = FolderPartOf(EditDigestFile->text());
    // The dialog gets the folder of the present path as its start only if that folder exists; a
    // half-typed path gives it an empty one.
    const QString chosen = RunBrowseDialog(this,
        {TBrowseRequest::OpenFile, QStringLiteral("Select File"), DirectoryExists(folder) ? folder : QString(),
            DigestFileDialogFilter()});
    // An empty answer means nothing was chosen, and both edits stay as they were. Otherwise
    // setting the text moves the base folder too, through EditDigestFileChange.
    if (!chosen.isEmpty()) {
        EditDigestFile->setText(QDir::toNativeSeparators(chosen));
    }
}

void TPageTestDigest::ButtonBrowseBaseFolderClick()
{
    FHost.BrowseForFolder(EditBaseFolder);
}

// A dropped file also resets the base folder through the change handler, so a folder meant to
// differ from the digest's own must be dropped after the file.
void TPageTestDigest::DropName(const QString& name)
{
    if (FileExists(name)) {
        EditDigestFile->setText(name);
    } else if (DirectoryExists(name)) {
        EditBaseFolder->setText(name);
    } else {
        Messages().Beep();
    }
}

void TPageTestDigest::Go()
{
    StartRun();
}

// Tests only for some text; whether the file exists is left to StartRun, which keeps the disk out
// of a check tied to typing.
bool TPageTestDigest::UpdateGoEnabled()
{
    return !EditDigestFile->text().isEmpty();
}

void TPageTestDigest::EnableInputs(bool enabled)
{
    // The verbose box stays usable while a task runs: it shapes the report at the end.
    for (QWidget* input : std::initializer_list<QWidget*>{
             EditDigestFile, ButtonBrowseDigestFile, EditBaseFolder, ButtonBrowseBaseFolder}) {
        input->setEnabled(enabled);
    }
}

// Only passes the request on. The page goes back to idle in OnRunEnded, once the run reports its
// end.
void TPageTestDigest::AbortTask()
{
    FWork.Run.Abort();
}

bool TPageTestDigest::IsBusy() const
{
    return FWork.Run.IsRunning();
}

void TPageTestDigest::RegisterProperties(TPropertyStore& store)
{
    // The base folder comes after the digest, whose change handler would
    // otherwise overwrite it on loading.
    store.Add(EditDigestFile, StoredProperties.TestDigestFile);
    store.Add(CheckBoxVerbose, StoredProperties.TestVerbose);
    store.Add(EditBaseFolder, StoredProperties.TestBaseFolder);
}

bool TPageTestDigest::StartFromCommandLine(const QString& argument)
{
    EditDigestFile->setText(argument);
    const QString folder = FolderPartOf(argument);
    // Set here as well because the handler leaves the base folder empty for a bare name:
    // "sums.md5" given in /data makes it "/data". The edits stay filled even when the answer is
    // false.
    EditBaseFolder->setText(folder.isEmpty() ? QDir::toNativeSeparators(QDir::currentPath()) : folder);
    return FileExists(argument) && FHost.RunningTask() == TaskNone;
}

void TPageTestDigest::StartRun()
{
    TTestDigestWork& work = FWork;
    work.DigestFile = EditDigestFile->text();
    // The tick is read once, here. The job lines are shaped by this copy on worker threads, which
    // must not touch widgets, so a later change of the box counts for the next run.
    work.Verbose = CheckBoxVerbose->isChecked();
    // Emptied before the start, since the workers append to this list from then on.
    work.ReportBody.clear();
    work.BaseFolder = EditBaseFolder->text();
    // Checked before the progress frame is touched, so a wrong path leaves the page as it was.
    if (!FileExists(work.DigestFile)) {
        Messages().ShowMessage(QStringLiteral("File not found:\r") + work.DigestFile);
        return;
    }
    FrameTestDigestProgress->Begin(
        QStringLiteral("Comparing file checksums in digest."), QStringLiteral("Building file list..."), true);

    TTestDigestParams params;
    params.DigestFile = work.DigestFile;
    params.BaseFolder = work.BaseFolder;
    params.Workers = {FHost.Settings().ThreadCount, FHost.Settings().SingleThreadOnCD};
    params.ProgressIntervalMs = MeterRefreshMs;
    // On a worker's thread; the lines are read only once every file is tested.
    params.OnJobReported = [this](const THashFileInfo& job, TFileVerdict) {
        AppendJobReportLines(job, FWork.Verbose, FWork.ReportBody, true);
    };
    // Linked before Start, so the frame is already following when the first file is worked on.
    FrameTestDigestProgress->Follow(work.Run);
    QString error;
    if (!work.Run.Start(params, &error)) {
        Messages().ShowMessage(error);
        FinishRun(error);
        return;
    }
    FHost.BeginTask(TaskCode());
}

// The head is built from the finished result because it prints the error count, which is not known
// while body lines are still being gathered.
void TPageTestDigest::ShowReport(const TTestDigestResult& result)
{
    const TTestDigestWork& work = FWork;
    FrameTestDigestProgress->ShowStatus(QStringLiteral("Creating report..."));
    TFormReport* report = FHost.FormReport();
    report->BeginReport(FHost.Settings().ReportFontName, FHost.Settings().ReportFontSize);
    report->AddLines(TestReportHead(
        result.Files, {work.DigestFile, work.BaseFolder, work.Verbose, result.Tally.Errors(), result.Lines, 0, true}));
    report->AddLines(work.ReportBody);
    // The report has been given the lines by now, so this list need not be held while the user
    // reads.
    FWork.ReportBody.clear();
    report->EndReport();
    FrameTestDigestProgress->Show(QString(), QStringLiteral("Viewing report."));
    report->ShowModal();
    // Saved after the modal call returns, so that the place stored is the one the user left the
    // window in.
    ReportFormState().Save(*report, FHost.Store());
}

void TPageTestDigest::OnRunEnded(const TTestDigestResult& result)
{
    // A test that looked for its files in the base folder leaves it the
    // working folder, where names typed later are taken from.
    if (result.BaseFolderUsed && !FWork.BaseFolder.isEmpty()) {
        SetCurrentFolder(FWork.BaseFolder);
    }
    const QString folder = FWork.BaseFolder;
    QString message;
    switch (result.Outcome) {
    case TTestOutcome::NoFiles: {
        // A digest of a method we lack is not an invalid file: say which.
        message = QStringLiteral("No files found in digest file or invalid digest file format.");
        const QStringList warnings = DigestLineWarnings(result.Lines);
        if (!warnings.isEmpty()) {
            message += QStringLiteral("\r\r") + warnings.join(u'\r');
        }
        break;
    }
    case TTestOutcome::BaseFolderMissing:
        message = QStringLiteral("Base folder not found:\r") + folder;
        break;
    case TTestOutcome::CannotEnterFolder:
        message = QStringLiteral("Unable to set working folder:\r") + folder;
        break;
    case TTestOutcome::NoWorkers:
    case TTestOutcome::Failed:
        message = result.Error;
        break;
    case TTestOutcome::Tested:
    case TTestOutcome::Aborted:
        break;
    }
    // An abort wins over an error text, and an empty error gives the done text. The page goes idle
    // before the message below is shown, so it is not left looking busy behind it.
    FinishRun(result.Outcome == TTestOutcome::Aborted ? TFrameProgress::AbortedText()
            : result.Error.isEmpty()                  ? TFrameProgress::DoneText()
                                                      : result.Error);
    if (!message.isEmpty()) {
        Messages().ShowMessage(message);
    }
}

// The shared way back to idle for a run that failed to start and for one that ended. The messages
// are built from the paths before this clears them.
void TPageTestDigest::FinishRun(const QString& status)
{
    TTestDigestWork& work = FWork;
    work.BaseFolder.clear();
    work.DigestFile.clear();
    FrameTestDigestProgress->SetIdle(status);
    FHost.EndTask();
}

} // namespace corva
