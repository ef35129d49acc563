#include "Corvane_PageCreateApplet.h"

#include "app/Corvane_PageCreateDigest.h"
#include "app/Corvane_PageTestDigest.h"
#include "app/Corvane_ProgressFrame.h"
#include "app/Corvane_Report.h"
#include "app/Corvane_settings.h"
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
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
#else
    if (QDir::cleanPath(a) == QDir::cleanPath(b)) {
        return true;
    }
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
    setObjectName(QStringLiteral("TabSheetCreateApplet"));
    BuildLayout();
    connect(ButtonVLFolderBrowse, &QPushButton::clicked, this, &TPageCreateApplet::ButtonVLFolderBrowseClick);
    // Go and the paths shown follow the folder.
    connect(LabeledEditVLPath, &QLineEdit::textChanged, this, [this] { FHost.UpdateControls(); });
    // The report is begun while the digest is completed, and filled once written.
    connect(&WorkVL.Run, &TCreateDigestRun::Writing, this,
        [this] { FHost.FormReport()->BeginReport(FHost.Settings().ReportFontName, FHost.Settings().ReportFontSize); });
    connect(&WorkVL.Run, &TCreateDigestRun::Written, this, &TPageCreateApplet::ReportVL);
    connect(&WorkVL.Run, &TCreateDigestRun::Ended, this, &TPageCreateApplet::OnVLEnded);
}

void TPageCreateApplet::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    auto* pathRow = new QHBoxLayout;
    LabelVLPath = new QLabel(QStringLiteral("Folder Path:"), this);
    LabelVLPath->setObjectName(QStringLiteral("LabelVLPath"));
    LabeledEditVLPath = new QLineEdit(this);
    LabeledEditVLPath->setObjectName(QStringLiteral("LabeledEditVLPath"));
    LabeledEditVLPath->setPlaceholderText(
        QStringLiteral("Type full path to folder, or click button to select, or drag and drop from Explorer."));
    LabelVLPath->setBuddy(LabeledEditVLPath);
    ButtonVLFolderBrowse = new QPushButton(QStringLiteral("..."), this);
    ButtonVLFolderBrowse->setObjectName(QStringLiteral("ButtonVLFolderBrowse"));
    ButtonVLFolderBrowse->setToolTip(QStringLiteral("Browse for Folder"));
    ButtonVLFolderBrowse->setFixedWidth(32);
    pathRow->addWidget(LabelVLPath);
    pathRow->addWidget(LabeledEditVLPath, 1);
    pathRow->addWidget(ButtonVLFolderBrowse);
    layout->addLayout(pathRow);

    auto* methodRow = new QHBoxLayout;
    Label2 = new QLabel(QStringLiteral("Checksum method:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    CBVLMethod = new QComboBox(this);
    CBVLMethod->setObjectName(QStringLiteral("CBVLMethod"));
    CBVLMethod->setMaxVisibleItems(20);
    // In ordinal order: an item's index is its method's ordinal.
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        CBVLMethod->addItem(QLatin1String(method.Name));
    }
    Label2->setBuddy(CBVLMethod);
    methodRow->addWidget(Label2);
    methodRow->addWidget(CBVLMethod);
    methodRow->addStretch(1);
    layout->addLayout(methodRow);

    Label4 = new QLabel(QStringLiteral("Corvane will create a checksum digest for the files in the specified path, "
                                       "including subfolders, and create or replace the following files:"),
        this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);
    layout->addWidget(Label4);

    LabelVLFiles = new QLabel(this);
    LabelVLFiles->setObjectName(QStringLiteral("LabelVLFiles"));
    LabelVLFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelVLFiles->setMinimumWidth(1); // a long path must not widen the window
    layout->addWidget(LabelVLFiles);

    // The workers' rows take the page's free space.
    FRvlProgress = new TFrameCvnProgress(this);
    FRvlProgress->setObjectName(QStringLiteral("FRvlProgress"));
    layout->addWidget(FRvlProgress, 1);
}

void TPageCreateApplet::ButtonVLFolderBrowseClick()
{
    FHost.BrowseForFolder(LabeledEditVLPath);
}

void TPageCreateApplet::ComputeAppletPaths()
{
    TcvnWorkVL& work = WorkVL;
    QString t = LabeledEditVLPath->text();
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
        const QString drive = ExtractFileDrive(QDir::toNativeSeparators(QDir::currentPath()));
        t = t.startsWith(separator) ? drive + t : drive + separator + t;
    }
#else
    // One root: a relative path is taken from it, not from the current folder.
    if (!t.startsWith(separator)) {
        t = separator + t;
    }
#endif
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
    CBVLMethod->setCurrentIndex(known ? ordinal : static_cast<int>(hash::THashMethod::MD5));
}

int TPageCreateApplet::SelectedMethod() const
{
    const int index = CBVLMethod->currentIndex();
    return index >= 0 && index < hash::HashMethodCount ? index : static_cast<int>(hash::THashMethod::MD5);
}

bool TPageCreateApplet::UpdateGoEnabled()
{
    ComputeAppletPaths();
    const QString files = WorkVL.AppletFile + QLatin1Char('\n') + WorkVL.DigestFile;
    if (LabelVLFiles->text() != files) {
        LabelVLFiles->setText(files);
    }
    return !LabeledEditVLPath->text().isEmpty();
}

void TPageCreateApplet::EnableInputs(bool enabled)
{
    for (QWidget* input : std::initializer_list<QWidget*>{LabeledEditVLPath, ButtonVLFolderBrowse, CBVLMethod}) {
        input->setEnabled(enabled);
    }
}

void TPageCreateApplet::AbortTask()
{
    WorkVL.Run.Abort();
}

bool TPageCreateApplet::IsBusy() const
{
    return WorkVL.Run.IsRunning();
}

void TPageCreateApplet::RegisterProperties(TPropertyStore& store)
{
    store.Add(LabeledEditVLPath, StoredProperties.AppletFolder);
}

void TPageCreateApplet::DropName(const QString& name)
{
    const QString folder = DirectoryExists(name) ? name : FolderPartOf(name);
    if (folder.isEmpty()) {
        Messages().Beep();
    } else {
        LabeledEditVLPath->setText(folder);
    }
}

void TPageCreateApplet::ApplySettings(const TcvnSettings& settings)
{
    SetMethodIndex(settings.VLMethodNum);
}

void TPageCreateApplet::CollectSettings(TcvnSettings& settings) const
{
    settings.VLMethodNum = SelectedMethod();
}

void TPageCreateApplet::AdjustFonts()
{
    // The window's font, a point smaller: the paths may be long.
    QFont filesFont = window()->font();
    filesFont.setPointSizeF(std::max(1.0, filesFont.pointSizeF() - 1));
    LabelVLFiles->setFont(filesFont);
}

void TPageCreateApplet::Go()
{
    GoVL();
}

bool TPageCreateApplet::PlaceApplet(const QString& source)
{
    const TcvnWorkVL& work = WorkVL;
    // Corvane's own folder already holds the applet: it stays as it is.
    if (SameFile(work.AppletFile, source)) {
        return true;
    }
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

void TPageCreateApplet::GoVL()
{
    if (IsBusy()) {
        return;
    }
    TcvnWorkVL& work = WorkVL;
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
    if (!PlaceApplet(source)) {
        return;
    }

    LabeledEditVLPath->setText(work.Folder);
    FRvlProgress->Begin(QStringLiteral("Creating checksum digest..."), QStringLiteral("Building File List"), true);

    work.Items.clear();
    TCreateDigestParams params;
    params.Folder = work.Folder;
    params.Methods = hash::MethodBit(SelectedMethod());
    params.Format = dfMd5sum;
    params.Output = work.DigestFile;
    params.Workers = {FHost.Settings().ThreadCount, FHost.Settings().SingleThreadOnCD};
    params.ProgressIntervalMs = MeterRefreshMs;
    // On a worker's thread, one line at a time; read once the digest is written.
    params.OnLine = [this](const QString& line) { WorkVL.Items.append(line); };

    FRvlProgress->Follow(work.Run, static_cast<std::int32_t>(work.Folder.size()));
    FHost.BeginTask(TaskCode());
    work.Run.Start(params);
}

void TPageCreateApplet::ReportVL(const TCreateDigestResult& result)
{
    const TcvnWorkVL& work = WorkVL;
    TFormReport* report = FHost.FormReport();
    if (result.Outcome == TCreateOutcome::OpenFailed) {
        report->EndReport();
        Messages().ShowMessage(
            QStringLiteral("Error opening digest file for writing:\r") + work.DigestFile + u'\r' + result.Reason);
        return;
    }
    if (result.Outcome != TCreateOutcome::Written) {
        report->ClearReport();
        report->EndReport();
        Messages().ShowMessage(QStringLiteral("Error: the checksum digest could not be written; the folder has no "
                                              "new digest.\r")
            + result.Error);
        return;
    }
    AddDigestItems(*report, work.Items);
    report->EndReport();

    FRvlProgress->Show(QString(), QString());
    // A folder that could not be read is missing from the applet's digest.
    const std::int64_t errors = result.FailedJobs + static_cast<std::int64_t>(result.UnreadableFolders.size());
    const QString outcome = errors > 0 ? QStringLiteral("WARNING: Operation completed with %1 errors.").arg(errors)
                                       : QStringLiteral("Operation completed with no errors.");
    if (Messages().AskYesNo(outcome + QStringLiteral("\r\rWould you like to view the digest file?"),
            QStringLiteral("Verilet applet and digest creation complete."))) {
        report->ShowModal();
        ReportFormState().Save(*report, FHost.Store());
    }
}

void TPageCreateApplet::OnVLEnded(const TCreateDigestResult& result)
{
    ShowCreateRunEnd(*FRvlProgress, result);
    WorkVL.Items.clear();
    FRvlProgress->SetIdle(TPageCreateDigest::EndStatus(result));
    FHost.EndTask();
}

} // namespace corva
