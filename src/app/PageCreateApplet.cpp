/*
 * Copies the Verilet program into a chosen folder and creates a checksum digest of that folder
 * beside it. ComputeAppletPaths turns the typed text into the paths in FWork, which the label, the
 * checks and the run all use. StartRun checks, copies the applet and starts FWork.Run; from then
 * on the run's signals drive the page: Writing begins the report, Written leads to ShowReport, and
 * Ended leads to OnRunEnded, which hands control back to the host. The digest's lines gather in
 * FWork.Items from the start of the run until its end.
 */
#include "PageCreateApplet.h"

#include "app/FormReport.h"
#include "app/FrameProgress.h"
#include "app/PageCreateDigest.h"
#include "app/PageTestDigest.h"
#include "app/Settings.h"
#include "pipeline/DigestTasks.h"
#include "platform/DriveInfo.h"
#include "platform/FileAccess.h"
#include "widgets/MessageLayer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

namespace {

// Whether two paths name the same file: equal names (without regard to
// case on Windows), or on POSIX the same file reached another way.
bool SameFile(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    // Compares the names only, after cleanPath has resolved "." and ".." and doubled separators;
    // the disk is not consulted.
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
#else
    if (QDir::cleanPath(a) == QDir::cleanPath(b)) {
        return true;
    }
    // Resolves symbolic links. The result is empty for a file that does not exist, so without the
    // check for empty two missing files would count as the same one.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
#endif
}

} // namespace

QString VeriletFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Verilet.exe");
#else
    return QStringLiteral("Verilet");
#endif
}

QString AppletDigestFileName()
{
    return QStringLiteral("checksums.cvn");
}

TPageCreateApplet::TPageCreateApplet(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
    , FProgramFolder(QCoreApplication::applicationDirPath())
{
    setObjectName(QStringLiteral("PageCreateApplet"));
    BuildLayout();
    connect(ButtonBrowseAppletFolder, &QPushButton::clicked, this, &TPageCreateApplet::ButtonBrowseAppletFolderClick);
    // Go and the paths shown follow the folder.
    connect(EditAppletFolder, &QLineEdit::textChanged, this, [this] { FHost.UpdateControls(); });
    // The report is begun while the digest is completed, and filled once written.
    connect(&FWork.Run, &TCreateDigestRun::Writing, this,
        [this] { FHost.FormReport()->BeginReport(FHost.Settings().ReportFontName, FHost.Settings().ReportFontSize); });
    connect(&FWork.Run, &TCreateDigestRun::Written, this, &TPageCreateApplet::ShowReport);
    connect(&FWork.Run, &TCreateDigestRun::Ended, this, &TPageCreateApplet::OnRunEnded);
}

void TPageCreateApplet::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    auto* pathRow = new QHBoxLayout;
    LabelAppletFolder = new QLabel(QStringLiteral("Folder Path:"), this);
    LabelAppletFolder->setObjectName(QStringLiteral("LabelAppletFolder"));
    EditAppletFolder = new QLineEdit(this);
    EditAppletFolder->setObjectName(QStringLiteral("EditAppletFolder"));
    EditAppletFolder->setPlaceholderText(
        QStringLiteral("Type full path to folder, or click button to select, or drag and drop from Explorer."));
    LabelAppletFolder->setBuddy(EditAppletFolder);
    ButtonBrowseAppletFolder = new QPushButton(QStringLiteral("..."), this);
    ButtonBrowseAppletFolder->setObjectName(QStringLiteral("ButtonBrowseAppletFolder"));
    ButtonBrowseAppletFolder->setToolTip(QStringLiteral("Browse for Folder"));
    ButtonBrowseAppletFolder->setFixedWidth(32);
    pathRow->addWidget(LabelAppletFolder);
    pathRow->addWidget(EditAppletFolder, 1);
    pathRow->addWidget(ButtonBrowseAppletFolder);
    layout->addLayout(pathRow);

    auto* methodRow = new QHBoxLayout;
    LabelAppletMethod = new QLabel(QStringLiteral("Checksum method:"), this);
    LabelAppletMethod->setObjectName(QStringLiteral("LabelAppletMethod"));
    ComboBoxAppletMethod = new QComboBox(this);
    ComboBoxAppletMethod->setObjectName(QStringLiteral("ComboBoxAppletMethod"));
    ComboBoxAppletMethod->setMaxVisibleItems(20);
    // In ordinal order: an item's index is its method's ordinal.
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        ComboBoxAppletMethod->addItem(QLatin1String(method.Name));
    }
    LabelAppletMethod->setBuddy(ComboBoxAppletMethod);
    methodRow->addWidget(LabelAppletMethod);
    methodRow->addWidget(ComboBoxAppletMethod);
    methodRow->addStretch(1);
    layout->addLayout(methodRow);

    LabelAppletExplanation
        = new QLabel(QStringLiteral("Corvane will create a checksum digest for the files in the specified path, "
                                    "including subfolders, and create or replace the following files:"),
            this);
    LabelAppletExplanation->setObjectName(QStringLiteral("LabelAppletExplanation"));
    LabelAppletExplanation->setWordWrap(true);
    layout->addWidget(LabelAppletExplanation);

    LabelAppletFiles = new QLabel(this);
    LabelAppletFiles->setObjectName(QStringLiteral("LabelAppletFiles"));
    LabelAppletFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelAppletFiles->setMinimumWidth(1); // a long path must not widen the window
    layout->addWidget(LabelAppletFiles);

    // The workers' rows take the page's free space.
    FrameCreateAppletProgress = new TFrameProgress(this);
    FrameCreateAppletProgress->setObjectName(QStringLiteral("FrameCreateAppletProgress"));
    layout->addWidget(FrameCreateAppletProgress, 1);
}

void TPageCreateApplet::ButtonBrowseAppletFolderClick()
{
    FHost.BrowseForFolder(EditAppletFolder);
}

// Derives the folder and both file paths from the box's text. For an empty text the files are bare
// names and the folder is empty. Otherwise the folder ends in a separator, which the file paths
// here and the prefix length in StartRun rely on. On POSIX "data" gives the folder "/data/" and
// the digest "/data/checksums.cvn".
void TPageCreateApplet::ComputeAppletPaths()
{
    TCreateAppletWork& work = FWork;
    QString t = EditAppletFolder->text();
    if (t.isEmpty()) {
        work.AppletFile = VeriletFileName();
        work.DigestFile = AppletDigestFileName();
        work.Folder.clear();
        return;
    }
    const QChar separator = QDir::separator();
#ifdef Q_OS_WIN
    t = QDir::toNativeSeparators(t);
    // A path without a drive is taken from the root of the current drive.
    if (ExtractFileDrive(t).isEmpty()) {
        // With the current folder on drive C:, both "data" and "\data" become "C:\data"; the
        // separator is added only where the text lacks one.
        const QString drive = ExtractFileDrive(QDir::toNativeSeparators(QDir::currentPath()));
        t = t.startsWith(separator) ? drive + t : drive + separator + t;
    }
#else
    // One root: a relative path is taken from it, not from the current folder.
    if (!t.startsWith(separator)) {
        t = separator + t;
    }
#endif
    // A root such as "/" already ends in a separator and stays as it is.
    if (!t.endsWith(separator)) {
        t += separator;
    }
    work.Folder = t;
    work.AppletFile = t + VeriletFileName();
    work.DigestFile = t + AppletDigestFileName();
}

// The stored VLMethodNum is a method's ordinal, which stays the same when
// methods are added (they come after the last); a number of no method, from
// a store of another version or edited by hand, falls back to MD5.
void TPageCreateApplet::SetMethodIndex(int ordinal)
{
    const bool known = ordinal >= 0 && ordinal < hash::HashMethodCount;
    ComboBoxAppletMethod->setCurrentIndex(known ? ordinal : static_cast<int>(hash::THashMethod::MD5));
}

// The combo box reports -1 when nothing is selected; that too becomes MD5, so callers get the
// ordinal of an existing method in every case.
int TPageCreateApplet::SelectedMethod() const
{
    const int index = ComboBoxAppletMethod->currentIndex();
    return index >= 0 && index < hash::HashMethodCount ? index : static_cast<int>(hash::THashMethod::MD5);
}

bool TPageCreateApplet::UpdateGoEnabled()
{
    // Asking whether Go is enabled also refreshes FWork's paths and the label. The folder box's
    // textChanged calls the host's UpdateControls for this reason.
    ComputeAppletPaths();
    const QString files = FWork.AppletFile + QLatin1Char('\n') + FWork.DigestFile;
    if (LabelAppletFiles->text() != files) {
        LabelAppletFiles->setText(files);
    }
    // Any text enables Go; whether the folder exists is checked in StartRun, not at each
    // keystroke.
    return !EditAppletFolder->text().isEmpty();
}

void TPageCreateApplet::EnableInputs(bool enabled)
{
    for (QWidget* input :
        std::initializer_list<QWidget*>{EditAppletFolder, ButtonBrowseAppletFolder, ComboBoxAppletMethod}) {
        input->setEnabled(enabled);
    }
}

void TPageCreateApplet::AbortTask()
{
    // Leaves the page's own state alone: the frame and the collected lines are reset in
    // OnRunEnded.
    FWork.Run.Abort();
}

bool TPageCreateApplet::IsBusy() const
{
    return FWork.Run.IsRunning();
}

void TPageCreateApplet::RegisterProperties(TPropertyStore& store)
{
    // Only the folder is bound to the store here. The method travels as an ordinal through
    // ApplySettings and CollectSettings, where a number out of range can be caught.
    store.Add(EditAppletFolder, StoredProperties.AppletFolder);
}

void TPageCreateApplet::DropName(const QString& name)
{
    // A dropped folder is taken itself, a dropped file stands for the folder it lies in. If
    // neither yields a folder, the page beeps and keeps the text it had.
    const QString folder = DirectoryExists(name) ? name : FolderPartOf(name);
    if (folder.isEmpty()) {
        Messages().Beep();
    } else {
        EditAppletFolder->setText(folder);
    }
}

void TPageCreateApplet::ApplySettings(const TSettings& settings)
{
    SetMethodIndex(settings.AppletMethod);
}

void TPageCreateApplet::CollectSettings(TSettings& settings) const
{
    settings.AppletMethod = SelectedMethod();
}

void TPageCreateApplet::AdjustFonts()
{
    // The window's font, a point smaller: the paths may be long.
    QFont filesFont = window()->font();
    // A 9 point font gives 8. The floor of 1 is there because setPointSizeF needs a size above 0.
    filesFont.setPointSizeF(std::max(1.0, filesFont.pointSizeF() - 1));
    LabelAppletFiles->setFont(filesFont);
}

void TPageCreateApplet::Go()
{
    StartRun();
}

// Returns true once the applet is in the folder; on false the user has already been told why, so
// the caller just returns.
bool TPageCreateApplet::PlaceApplet(const QString& source)
{
    const TCreateAppletWork& work = FWork;
    // Corvane's own folder already holds the applet: it stays as it is.
    if (SameFile(work.AppletFile, source)) {
        // Going on would remove the source itself in the next step and leave nothing to copy.
        return true;
    }
    // QFile::copy does not overwrite, so an applet from an earlier run has to go first.
    if (FileExists(work.AppletFile) && !QFile::remove(work.AppletFile)) {
        Messages().ShowMessage(QStringLiteral("Error: Unable to delete existing file:\r") + work.AppletFile);
        return false;
    }
    // The copy keeps the source's permissions, so it stays executable.
    if (!QFile::copy(source, work.AppletFile)) {
        Messages().ShowMessage(QStringLiteral("Error: Unable to copy Verilet applet to specified path.\rSource: ")
            + source + QStringLiteral("\rDestination: ") + work.AppletFile);
        return false;
    }
    return true;
}

void TPageCreateApplet::StartRun()
{
    // FWork holds one run and its paths and lines; a second start would change them under the
    // workers.
    if (IsBusy()) {
        return;
    }
    TCreateAppletWork& work = FWork;
    // Computed again from the box, so that the checks, the copy and the run all work with the text
    // as it is now.
    ComputeAppletPaths();
    QString source = QDir::toNativeSeparators(FProgramFolder);
    if (!source.endsWith(QDir::separator())) {
        source += QDir::separator();
    }
    source += VeriletFileName();
    if (!FileExists(source)) {
        Messages().ShowMessage(QStringLiteral("Source %1 file does not exist:\r").arg(VeriletFileName()) + source);
        return;
    }
    // Also catches an empty box, for which ComputeAppletPaths leaves the folder empty.
    if (!DirectoryExists(work.Folder)) {
        Messages().ShowMessage(QStringLiteral("Folder not found:\r") + work.Folder);
        return;
    }
    // An existing digest stays until the new one is complete (it is then
    // replaced in one step), so only check here that it can be replaced.
    if (FileExists(work.DigestFile) && !CanReplaceExistingFile(work.DigestFile)) {
        Messages().ShowMessage(QStringLiteral("Error: Unable to replace existing file:\r") + work.DigestFile);
        return;
    }
    // Comes after the checks on the source, the folder and the old digest, so a start refused
    // there leaves an existing applet in place. It comes before the run, so the applet is already
    // in the folder when the run builds its file list.
    if (!PlaceApplet(source)) {
        return;
    }

    // Shows the completed path, "/data/" for a typed "data". The change recomputes FWork's paths
    // through UpdateControls, but a completed path yields the same ones again.
    EditAppletFolder->setText(work.Folder);
    FrameCreateAppletProgress->Begin(
        QStringLiteral("Creating checksum digest..."), QStringLiteral("Building File List"), true);

    // Must be emptied before Start, because from then on a worker's thread appends to it.
    work.Items.clear();
    TCreateDigestParams params;
    params.Folder = work.Folder;
    params.Methods = hash::MethodBit(SelectedMethod());
    params.Format = dfMd5sum;
    params.Output = work.DigestFile;
    params.Workers = {FHost.Settings().ThreadCount, FHost.Settings().SingleThreadOnCD};
    params.ProgressIntervalMs = MeterRefreshMs;
    // On a worker's thread, one line at a time; read once the digest is written.
    params.OnLine = [this](const QString& line) { FWork.Items.append(line); };

    // The length includes the closing separator: with "/data/" it is 6, and "/data/sub/a.txt"
    // shows as "sub/a.txt". Following before Start means the frame misses no event of the run.
    FrameCreateAppletProgress->Follow(work.Run, static_cast<std::int32_t>(work.Folder.size()));
    // The host enters the task before the run starts, so the EndTask in OnRunEnded has a BeginTask
    // to match however quickly the run ends.
    FHost.BeginTask(TaskCode());
    work.Run.Start(params);
}

// Handles the Written signal, which also brings failures: the outcome tells them apart. Each path
// calls EndReport, since the Writing signal has begun the report.
void TPageCreateApplet::ShowReport(const TCreateDigestResult& result)
{
    const TCreateAppletWork& work = FWork;
    TFormReport* report = FHost.FormReport();
    // Tested first because the next condition would match it as well; this case has a message of
    // its own, with the path and the reason.
    if (result.Outcome == TCreateOutcome::OpenFailed) {
        report->EndReport();
        Messages().ShowMessage(
            QStringLiteral("Error opening digest file for writing:\r") + work.DigestFile + u'\r' + result.Reason);
        return;
    }
    if (result.Outcome != TCreateOutcome::Written) {
        // Empties the report, so that it does not pass for the account of a digest that was never
        // written.
        report->ClearReport();
        report->EndReport();
        Messages().ShowMessage(QStringLiteral("Error: the checksum digest could not be written; the folder has no "
                                              "new digest.\r")
            + result.Error);
        return;
    }
    // Hands over the lines gathered during the run; they must still be in FWork here, as
    // OnRunEnded clears them.
    AddDigestItems(*report, work.Items);
    report->EndReport();

    // Blanks the caption and status at once, before the question window opens over the page.
    FrameCreateAppletProgress->Show(QString(), QString());
    // A folder that could not be read is missing from the applet's digest.
    const std::int64_t errors = result.FailedJobs + static_cast<std::int64_t>(result.UnreadableFolders.size());
    // Two failed files and one unreadable folder give "3 errors". Such a run still counts as
    // written, so the digest can be viewed, but the message warns that it is incomplete.
    const QString outcome = errors > 0 ? QStringLiteral("WARNING: Operation completed with %1 errors.").arg(errors)
                                       : QStringLiteral("Operation completed with no errors.");
    if (Messages().AskYesNo(outcome + QStringLiteral("\r\rWould you like to view the digest file?"),
            QStringLiteral("Verilet applet and digest creation complete."))) {
        report->ShowModal();
        // The window's state is stored after it was shown, and only if the user chose to view it.
        ReportFormState().Save(*report, FHost.Store());
    }
}

void TPageCreateApplet::OnRunEnded(const TCreateDigestResult& result)
{
    ShowCreateRunEnd(*FrameCreateAppletProgress, result);
    // A large folder leaves many lines here; they are released now instead of being held until the
    // next start.
    FWork.Items.clear();
    // The wording comes from the page that creates digests, so both pages describe the same result
    // alike.
    FrameCreateAppletProgress->SetIdle(TPageCreateDigest::EndStatus(result));
    // Last, so the frame is idle and the lines are gone before the host leaves the task.
    FHost.EndTask();
}

} // namespace corva
