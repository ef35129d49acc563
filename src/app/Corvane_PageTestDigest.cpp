#include "Corvane_PageTestDigest.h"

#include "app/Corvane_PageCreateDigest.h"
#include "app/Corvane_ProgressFrame.h"
#include "app/Corvane_Report.h"
#include "app/Corvane_Shell.h"
#include "app/Corvane_main.h"
#include "app/Corvane_settings.h"
#include "app/cvnThreadProgressBox.h"
#include "pipeline/DigestTasks.h"
#include "pipeline/corvaHash_HashFiles.h"
#include "platform/FileAccess.h"
#include "widgets/MessageLayer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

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

TPageTestDigest::TPageTestDigest(TFormMain& main, QWidget* parent)
    : TTaskPage(main, parent)
{
    BuildLayout();
    WorkTD.Pool.ProgressIntervalMs = MeterRefreshMs;
    ConnectEvents();
}

TPageTestDigest::~TPageTestDigest()
{
    // The window around this page is being torn down: no handler may run, and
    // posted events for its half-destroyed widgets must stay undelivered.
    FDestroying = true;
    TcvnWorkTD& work = WorkTD;
    if (work.DigestReader != nullptr) {
        work.DigestReader->OnTerminate = [this](TThread*) { WorkTD.DigestReader = nullptr; };
        work.DigestReader->Terminate();
    }
    work.Pool.Abort();
    WaitForThreads([&work] { return work.DigestReader != nullptr || work.Pool.IsRunning(); });
    FreeHashFileInfoList(work.Pool.Jobs);
    work.Pool.Jobs.clear();
}

void TPageTestDigest::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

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
    // textChanged rather than textEdited: browsing, dropping and the command
    // line move the base folder as typing does.
    connect(
        LabeledEditTestDigestFile, &QLineEdit::textChanged, this, &TPageTestDigest::LabeledEditTestDigestFileChange);
    connect(ButtonTDDigestFile, &QPushButton::clicked, this, &TPageTestDigest::ButtonTDDigestFileClick);
    connect(ButtonTDBaseFolder, &QPushButton::clicked, this, &TPageTestDigest::ButtonTDBaseFolderClick);
}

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
    FMain.BrowseForFolder(LabeledEditTDBaseFolder);
}

void TPageTestDigest::Go()
{
    GoTD();
}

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
    if (WorkTD.DigestReader != nullptr) {
        WorkTD.DigestReader->Terminate();
    }
    WorkTD.Pool.Abort();
}

bool TPageTestDigest::IsBusy() const
{
    return WorkTD.DigestReader != nullptr || WorkTD.Pool.IsRunning();
}

void TPageTestDigest::RegisterProperties(TPropertyStore& store)
{
    // The base folder comes after the digest, whose change handler would
    // otherwise overwrite it on loading.
    store.Add(LabeledEditTestDigestFile, QStringLiteral("Text"));
    store.Add(CheckBoxTDVerbose, QStringLiteral("Checked"));
    store.Add(LabeledEditTDBaseFolder, QStringLiteral("Text"));
}

void TPageTestDigest::StartFromCommandLine(const QString& argument)
{
    LabeledEditTestDigestFile->setText(argument);
    const QString folder = FolderPartOf(argument);
    LabeledEditTDBaseFolder->setText(folder.isEmpty() ? QDir::toNativeSeparators(QDir::currentPath()) : folder);
    if (!FileExists(argument) || FMain.RunningTask != TaskNone) {
        return;
    }
    // Through the Go button, so that the window keeps this page in view while
    // the test runs.
    FMain.RzPageControl1->setCurrentIndex(PageTestDigest);
    FMain.UpdateControls();
    FMain.ButtonGo->click();
}

void TPageTestDigest::GoTD()
{
    TcvnWorkTD& work = WorkTD;
    work.DigestFile = LabeledEditTestDigestFile->text();
    work.BaseFolder = LabeledEditTDBaseFolder->text();
    if (!FileExists(work.DigestFile)) {
        Messages().ShowMessage(QStringLiteral("File not found:\r") + work.DigestFile);
        return;
    }
    FRtdProgress->LabelTaskCaption->setText(QStringLiteral("Comparing file checksums in digest."));
    FRtdProgress->cvnThreadProgressBox1->SetMeterCount(0);
    FRtdProgress->LabelTaskStatus->setText(QStringLiteral("Building file list..."));
    FRtdProgress->SetMarquee(true);

    FreeHashFileInfoList(work.Pool.Jobs);
    work.Pool.Jobs.clear();
    QString error;
    TFilesToHashFromDigestFile* reader = TFilesToHashFromDigestFile::Create(work.DigestFile, &work.Pool.Jobs, &error);
    if (reader == nullptr) {
        Messages().ShowMessage(error);
        FinishTD();
        return;
    }
    reader->FreeOnTerminate = true;
    reader->OnTerminate = [this](TThread* sender) { OnTDScanDigestThreadTerminate(sender); };
    work.DigestReader = reader;
    work.FilesFound = 0;
    work.FilesDone = 0;
    work.ErrorCount = 0;
    FMain.RunningTask = TaskTestDigest;
    FMain.AbortEnabled = true;
    FMain.AbortRequested = false;

    FMain.UpdateControls();
    reader->Start();
}

void TPageTestDigest::OnTDScanDigestThreadTerminate(TThread* sender)
{
    TcvnWorkTD& work = WorkTD;
    work.Lines = static_cast<TFilesToHashFromDigestFile*>(sender)->Counts;
    // The reader frees itself right after this handler.
    work.DigestReader = nullptr;
    FRtdProgress->SetMarquee(false);
    FRtdProgress->ProgressBarTask->setValue(0);
    if (FMain.AbortRequested) {
        FinishTD();
        return;
    }
    work.FilesFound = static_cast<std::int64_t>(work.Pool.Jobs.size());
    if (work.Pool.Jobs.empty()) {
        // A digest of a method we lack is not an invalid file: say which.
        QString message = QStringLiteral("No files found in digest file or invalid digest file format.");
        const QStringList warnings = DigestLineWarnings(work.Lines);
        if (!warnings.isEmpty()) {
            message += QStringLiteral("\r\r") + warnings.join(u'\r');
        }
        FinishTD();
        Messages().ShowMessage(message);
        return;
    }
    if (!work.BaseFolder.isEmpty()) {
        const QString folder = work.BaseFolder;
        if (!DirectoryExists(folder)) {
            FinishTD();
            Messages().ShowMessage(QStringLiteral("Base folder not found:\r") + folder);
            return;
        }
        // The workers open the names as the digest writes them, so relative
        // ones resolve against the base folder from here on.
        if (!SetCurrentFolder(folder)) {
            FinishTD();
            Messages().ShowMessage(QStringLiteral("Unable to set working folder:\r") + folder);
            return;
        }
    }
    StartWorkers();
}

void TPageTestDigest::StartWorkers()
{
    TcvnWorkTD& work = WorkTD;
    TcvnThreadProgressBox* box = FRtdProgress->cvnThreadProgressBox1;
    box->SetMeterCount(0);
    FRtdProgress->LabelTaskStatus->setText(QStringLiteral("Initializing Threads..."));
    const int workers = ComputeWorkerCount(
        {FMain.Settings.ThreadCount, FMain.Settings.SingleThreadOnCD}, VolumeOfPath(QDir::currentPath()));

    // A page being destroyed only lets its workers run out.
    TWorkerPool::TCallbacks callbacks;
    callbacks.OnProgress
        = [this](TCorvaHashThread* sender, std::int64_t position, std::int64_t size, std::int64_t count) {
              if (!FDestroying) {
                  OnTDHashProgress(sender, position, size, count);
              }
          };
    callbacks.OnFinished = [this](TCorvaHashThread* sender) {
        if (!FDestroying) {
            OnTDFileHashed(sender);
        }
    };
    callbacks.OnWorkerEnded = [this](TCorvaHashThread* sender) {
        if (!FDestroying) {
            OnTDHashThreadTerminate(sender);
        }
    };
    callbacks.OnComplete = [this] {
        if (!FDestroying) {
            ReportTD();
        }
    };
    callbacks.OnCleanup = [this] {
        if (!FDestroying) {
            FinishTD();
        }
    };

    // Each job keeps the methods its digest lines name.
    const int created = work.Pool.Start(workers, std::nullopt, callbacks);
    box->SetMeterCount(created);
    FRtdProgress->ProgressBarTask->setValue(0);
    FRtdProgress->LabelTaskStatus->clear();
}

void TPageTestDigest::OnTDHashProgress(TCorvaHashThread* sender, std::int64_t position, std::int64_t size, std::int64_t)
{
    FRtdProgress->ShowWorkerStep(sender->FIndex, sender->FFileName, position, size);
}

void TPageTestDigest::OnTDFileHashed(TCorvaHashThread* sender)
{
    TcvnWorkTD& work = WorkTD;
    ++work.FilesDone;
    FRtdProgress->ShowFilesDone(work.FilesDone, work.FilesFound);
    // The worker waits in this call, so its job's results are complete and
    // the match flags are set before it takes the next one.
    if (sender->FCurrent != nullptr && !CompareJobDigests(*sender->FCurrent)) {
        ++work.ErrorCount;
    }
    FRtdProgress->LabelTaskStatus->setText(QStringLiteral("%1 of %2 files completed. %3 errors.")
                                               .arg(work.FilesDone)
                                               .arg(work.FilesFound)
                                               .arg(work.ErrorCount));
}

void TPageTestDigest::OnTDHashThreadTerminate(TCorvaHashThread* sender)
{
    FRtdProgress->cvnThreadProgressBox1->SetMeterVisible(sender->FIndex, false);
}

void TPageTestDigest::ReportTD()
{
    const TcvnWorkTD& work = WorkTD;
    FRtdProgress->LabelTaskStatus->setText(QStringLiteral("Creating report..."));
    FRtdProgress->LabelTaskStatus->repaint();
    TFormReport* report = FMain.FormReport();
    report->BeginReport(FMain.Settings.ReportFontName, FMain.Settings.ReportFontSize);
    report->AddLines(TestReportLines(work.Pool.Jobs,
        {work.DigestFile, work.BaseFolder, CheckBoxTDVerbose->isChecked(), work.ErrorCount, work.Lines}));
    report->EndReport();
    FRtdProgress->LabelTaskStatus->setText(QStringLiteral("Viewing report."));
    FRtdProgress->LabelTaskCaption->clear();
    FRtdProgress->repaint();
    report->ShowModal();
    ReportFormState().Save(*report, FMain.Store());
}

void TPageTestDigest::FinishTD()
{
    TcvnWorkTD& work = WorkTD;
    FreeHashFileInfoList(work.Pool.Jobs);
    work.Pool.Jobs.clear();
    work.FilesFound = 0;
    work.FilesDone = 0;
    work.ErrorCount = 0;
    work.Lines = {};
    work.BaseFolder.clear();
    work.DigestFile.clear();
    FRtdProgress->SetIdle();
    FMain.RunningTask = TaskNone;
    FMain.AbortEnabled = false;
    FMain.AbortRequested = false;
    FMain.UpdateControls();
}

} // namespace corva
