/*
 * Builds the page that tests files against the checksums in a digest, and drives the run. A change
 * of the digest name also rewrites the base folder, so wherever both are filled in the digest has
 * to come first. GoTD copies the inputs into WorkTD and starts the run, whose worker side appends
 * report lines to WorkTD.ReportBody. The Complete signal turns these into a report; the Ended
 * signal picks a message for the outcome and leaves the clean-up to FinishTD.
 */
#include "Corvane_PageTestDigest.h"

#include "app/Corvane_PageCreateDigest.h"
#include "app/Corvane_ProgressFrame.h"
#include "app/Corvane_Report.h"
#include "app/Corvane_Shell.h"
#include "app/Corvane_settings.h"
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

// The separator stays in the result. In C:\sums\a.md5 the last one is at index 7, so the first 8
// characters, C:\sums\, are returned. On Windows the right-most of the three separators counts, so
// C:a.md5 gives C: as its folder. Without a separator the result is empty, a case the callers have
// to handle.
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
    return last >= 0 ? path.left(last + 1) : QString();
}

TPageTestDigest::TPageTestDigest(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("TabSheetTestDigest"));
    BuildLayout();
    ConnectEvents();
}

void TPageTestDigest::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    // The edit and button parameters are references to the page's own pointers, so each call fills
    // in two members. They can be used only after their call.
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
    editRow(QStringLiteral("Digest File to Test:"), LabeledEditTestDigestFile, "LabeledEditTestDigestFile",
        ButtonTDDigestFile, "ButtonTDDigestFile", QStringLiteral("Browse for File"));
    LabeledEditTestDigestFile->setPlaceholderText(
        QStringLiteral("Type full path to digest file, or click button to select, or drag and drop from Explorer."));
    LabeledEditTestDigestFile->setToolTip(LabeledEditTestDigestFile->placeholderText());
    editRow(QStringLiteral("Base Folder for Files in Digest:"), LabeledEditTDBaseFolder, "LabeledEditTDBaseFolder",
        ButtonTDBaseFolder, "ButtonTDBaseFolder", QStringLiteral("Browse for Folder"));

    CheckBoxTDVerbose = new QCheckBox(QStringLiteral("Verbose Report"), this);
    CheckBoxTDVerbose->setObjectName(QStringLiteral("CheckBoxTDVerbose"));
    CheckBoxTDVerbose->setToolTip(QStringLiteral("Select this to include passed files in report. Otherwise, only "
                                                 "files that fail checksum matching are listed."));
    CheckBoxTDVerbose->setChecked(false);
    layout->addWidget(CheckBoxTDVerbose);

    FRtdProgress = new TFrameCvnProgress(this);
    FRtdProgress->setObjectName(QStringLiteral("FRtdProgress"));
    layout->addWidget(FRtdProgress, 1);
}

void TPageTestDigest::ConnectEvents()
{
    connect(&WorkTD.Run, &TTestDigestRun::Complete, this, &TPageTestDigest::ReportTD);
    connect(&WorkTD.Run, &TTestDigestRun::Ended, this, &TPageTestDigest::OnTDEnded);
    // textChanged rather than textEdited: browsing, dropping and the command
    // line move the base folder as typing does.
    connect(
        LabeledEditTestDigestFile, &QLineEdit::textChanged, this, &TPageTestDigest::LabeledEditTestDigestFileChange);
    connect(ButtonTDDigestFile, &QPushButton::clicked, this, &TPageTestDigest::ButtonTDDigestFileClick);
    connect(ButtonTDBaseFolder, &QPushButton::clicked, this, &TPageTestDigest::ButtonTDBaseFolderClick);
    // Connected after the handler above on the same signal, so the base folder already matches the
    // new digest when the host updates its controls. The base folder needs no such connection, as
    // UpdateGoEnabled does not read it.
    connect(LabeledEditTestDigestFile, &QLineEdit::textChanged, this, [this] { FHost.UpdateControls(); });
}

// Replaces the base folder on each change of the digest name, even one the user typed. A digest
// name without a folder part empties it.
void TPageTestDigest::LabeledEditTestDigestFileChange(const QString& text)
{
    LabeledEditTDBaseFolder->setText(FolderPartOf(text));
}

void TPageTestDigest::ButtonTDDigestFileClick()
{
    const QString folder = FolderPartOf(LabeledEditTestDigestFile->text());
    const QString chosen = RunBrowseDialog(this,
        {TBrowseRequest::OpenFile, QStringLiteral("Select File"), DirectoryExists(folder) ? folder : QString(),
            DigestFileDialogFilter()});
    if (!chosen.isEmpty()) {
        LabeledEditTestDigestFile->setText(QDir::toNativeSeparators(chosen));
    }
}

void TPageTestDigest::ButtonTDBaseFolderClick()
{
    FHost.BrowseForFolder(LabeledEditTDBaseFolder);
}

// A dropped file becomes the digest and, through the change handler, sets the base folder too. A
// dropped folder changes the base folder alone, so to use a different one it has to be dropped
// after the digest.
void TPageTestDigest::DropName(const QString& name)
{
    if (FileExists(name)) {
        LabeledEditTestDigestFile->setText(name);
    } else if (DirectoryExists(name)) {
        LabeledEditTDBaseFolder->setText(name);
    } else {
        Messages().Beep();
    }
}

void TPageTestDigest::Go()
{
    GoTD();
}

// A digest name is enough here. GoTD checks that the file exists, and a missing base folder comes
// back as an outcome of the run.
bool TPageTestDigest::UpdateGoEnabled()
{
    return !LabeledEditTestDigestFile->text().isEmpty();
}

void TPageTestDigest::EnableInputs(bool enabled)
{
    // The verbose box stays usable while a task runs: it shapes the report at the end.
    for (QWidget* input : std::initializer_list<QWidget*>{
             LabeledEditTestDigestFile, ButtonTDDigestFile, LabeledEditTDBaseFolder, ButtonTDBaseFolder}) {
        input->setEnabled(enabled);
    }
}

void TPageTestDigest::AbortTask()
{
    WorkTD.Run.Abort();
}

bool TPageTestDigest::IsBusy() const
{
    return WorkTD.Run.IsRunning();
}

void TPageTestDigest::RegisterProperties(TPropertyStore& store)
{
    // The base folder comes after the digest, whose change handler would
    // otherwise overwrite it on loading.
    store.Add(LabeledEditTestDigestFile, StoredProperties.TestDigestFile);
    store.Add(CheckBoxTDVerbose, StoredProperties.TestVerbose);
    store.Add(LabeledEditTDBaseFolder, StoredProperties.TestBaseFolder);
}

// Fills both edits in any case, and returns whether the test can start now: the file exists and no
// other task is running.
bool TPageTestDigest::StartFromCommandLine(const QString& argument)
{
    LabeledEditTestDigestFile->setText(argument);
    const QString folder = FolderPartOf(argument);
    // Set here as well as by the change handler, which is not called if the edit already held this
    // text, and which would leave the base folder empty for a bare file name. Such a name is taken
    // to be in the working folder.
    LabeledEditTDBaseFolder->setText(folder.isEmpty() ? QDir::toNativeSeparators(QDir::currentPath()) : folder);
    return FileExists(argument) && FHost.RunningTask() == TaskNone;
}

void TPageTestDigest::GoTD()
{
    TcvnWorkTD& work = WorkTD;
    work.DigestFile = LabeledEditTestDigestFile->text();
    // Read once at the start, so the lines gathered during the run and the head of the report use
    // the same value.
    work.Verbose = CheckBoxTDVerbose->isChecked();
    work.ReportBody.clear();
    work.BaseFolder = LabeledEditTDBaseFolder->text();
    // Refused before Begin, so the progress frame is still idle and needs no reset.
    if (!FileExists(work.DigestFile)) {
        Messages().ShowMessage(QStringLiteral("File not found:\r") + work.DigestFile);
        return;
    }
    FRtdProgress->Begin(
        QStringLiteral("Comparing file checksums in digest."), QStringLiteral("Building file list..."), true);

    TTestDigestParams params;
    params.DigestFile = work.DigestFile;
    params.BaseFolder = work.BaseFolder;
    params.Workers = {FHost.Settings().ThreadCount, FHost.Settings().SingleThreadOnCD};
    params.ProgressIntervalMs = MeterRefreshMs;
    // On a worker's thread; the lines are read only once every file is tested.
    params.OnJobReported = [this](const THashFileInfo& job, TFileVerdict) {
        // WorkTD.Verbose and WorkTD.ReportBody are used from a worker's thread here, so the page
        // must leave both alone from Start until the Complete signal.
        AppendJobReportLines(job, WorkTD.Verbose, WorkTD.ReportBody, true);
    };
    FRtdProgress->Follow(work.Run);
    QString error;
    // A refused start is cleaned up through FinishTD just as an ended run is, with the error left
    // as the status.
    if (!work.Run.Start(params, &error)) {
        Messages().ShowMessage(error);
        FinishTD(error);
        return;
    }
    FHost.BeginTask(TaskCode());
}

void TPageTestDigest::ReportTD(const TTestDigestResult& result)
{
    const TcvnWorkTD& work = WorkTD;
    FRtdProgress->ShowStatus(QStringLiteral("Creating report..."));
    TFormReport* report = FHost.FormReport();
    report->BeginReport(FHost.Settings().ReportFontName, FHost.Settings().ReportFontSize);
    // The head stands above the body but can be made only now, because it contains the error count
    // of the finished test.
    report->AddLines(TestReportHead(
        result.Files, {work.DigestFile, work.BaseFolder, work.Verbose, result.Tally.Errors(), result.Lines, 0, true}));
    report->AddLines(work.ReportBody);
    // The report has its lines by now, so they can go before ShowModal waits for the user. The
    // clear goes through WorkTD because work is a const reference to the same object.
    WorkTD.ReportBody.clear();
    report->EndReport();
    FRtdProgress->Show(QString(), QStringLiteral("Viewing report."));
    report->ShowModal();
    ReportFormState().Save(*report, FHost.Store());
}

void TPageTestDigest::OnTDEnded(const TTestDigestResult& result)
{
    // A test that looked for its files in the base folder leaves it the
    // working folder, where names typed later are taken from.
    if (result.BaseFolderUsed && !WorkTD.BaseFolder.isEmpty()) {
        SetCurrentFolder(WorkTD.BaseFolder);
    }
    // Copied because the messages below name the folder, and FinishTD clears WorkTD.BaseFolder.
    const QString folder = WorkTD.BaseFolder;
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
    // No message box for these two: a finished test has its report, and an abort shows in the
    // status line.
    case TTestOutcome::Tested:
    case TTestOutcome::Aborted:
        break;
    }
    // The page is made idle before the message box opens. An abort takes precedence over an error
    // text, and without either the status reads as done, even when the box goes on to say that no
    // files were found.
    FinishTD(result.Outcome == TTestOutcome::Aborted ? TFrameCvnProgress::AbortedText()
            : result.Error.isEmpty()                 ? TFrameCvnProgress::DoneText()
                                                     : result.Error);
    if (!message.isEmpty()) {
        Messages().ShowMessage(message);
    }
}

// Leaves Verbose and ReportBody as they are, since GoTD sets both again at the next start.
void TPageTestDigest::FinishTD(const QString& status)
{
    TcvnWorkTD& work = WorkTD;
    work.BaseFolder.clear();
    work.DigestFile.clear();
    FRtdProgress->SetIdle(status);
    FHost.EndTask();
}

} // namespace corva
