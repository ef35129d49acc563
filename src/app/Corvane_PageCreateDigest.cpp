/*
 * Builds the page that makes a checksum digest of the files in a folder, and drives the run behind
 * it. Changes to the controls go to the host's UpdateControls; UpdateGoEnabled refreshes the
 * automatic output name and answers whether a run can start. GoCD checks the input, copies the
 * choices into WorkCD and starts the run, whose worker side appends digest lines to WorkCD.Items.
 * The Written signal shows those lines in a report, and the Ended signal clears the shared work
 * and ends the host's task. The report therefore has to be handled before the end of the run.
 */
#include "Corvane_PageCreateDigest.h"

#include "app/Corvane_PageTestDigest.h"
#include "app/Corvane_ProgressFrame.h"
#include "app/Corvane_Report.h"
#include "app/Corvane_Shell.h"
#include "app/Corvane_settings.h"
#include "formats/DigestFormat.h"
#include "pipeline/DigestTasks.h"
#include "platform/FileAccess.h"
#include "widgets/MessageLayer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace corva {

namespace {

// The hints are written with \r between their lines, so they pass through MessageDisplayText
// before a tooltip shows them.
QString Hint(const char* text)
{
    return MessageDisplayText(QString::fromUtf8(text));
}

} // namespace

// The folder is tested as well as the file, because putting a new file in the old one's place
// changes the folder's entries. A file that does not exist counts as not writable and gives false,
// so callers check that it exists first.
bool CanReplaceExistingFile(const QString& fileName)
{
    const QFileInfo file(fileName);
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

// Shared by the save dialog here and the open dialog of the test page. The combined entry comes
// first so that the dialog starts out showing digests of each listed kind together.
QString DigestFileDialogFilter()
{
    return QStringLiteral("Checksum Digest Files (*.cvn *.md5 *.sfv *.sha1);;All Files (*);;"
                          "Corvane digest files (*.cvn);;md5sum digest files (*.md5);;"
                          "sha1sum digest files (*.sha1);;SFV digest files (*.sfv)");
}

// A name that has a suffix is kept even if it does not match the chosen format: "sums.txt" stays
// as it is. If the standard name ends in "md5", both "sums" and "sums." become "sums.md5"; the
// second has an empty suffix and its own dot is used again.
QString WithDigestExtension(const QString& name, const TDigestOptions& choice)
{
    if (!QFileInfo(name).suffix().isEmpty()) {
        return name;
    }
    // Taking the extension from the standard file name keeps typed and automatic names in step
    // when a format changes.
    const QString extension = QFileInfo(StandardDigestFileName(choice.Format, choice.Methods)).suffix();
    return name.endsWith(u'.') ? name + extension : name + u'.' + extension;
}

TPageCreateDigest::TPageCreateDigest(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("TabSheetCreateDigest"));
    // The widgets have to exist before ConnectEvents can connect to them. Nothing is connected
    // while they are being filled, so adding the combo entries and checking the boxes calls no
    // handler.
    BuildLayout();
    ConnectEvents();
}

void TPageCreateDigest::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    auto* choiceRow = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Method and Format:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    CBCDDigestType = new QComboBox(this);
    CBCDDigestType->setObjectName(QStringLiteral("CBCDDigestType"));
    CBCDDigestType->setMaxVisibleItems(20);
    CBCDDigestType->setToolTip(Hint("Select the checksum and output format for the digest.\r"
                                    "For maximum compatibility with other summers, choose MD5."));
    // The entries follow the order of DigestOptions(), so a combo index is also an index into that
    // list. SelectedDigestOption and the stored CDDigestStyle both depend on this.
    for (const TDigestOptions& option : DigestOptions()) {
        CBCDDigestType->addItem(option.Caption);
    }
    Label1->setBuddy(CBCDDigestType);
    choiceRow->addWidget(Label1);
    choiceRow->addWidget(CBCDDigestType, 1);
    layout->addLayout(choiceRow);

    PageControlCD = new QTabWidget(this);
    PageControlCD->setObjectName(QStringLiteral("PageControlCD"));
    // Created without a parent, because addTab hands it to PageControlCD further down.
    TabSheetCDFolder = new QWidget;
    TabSheetCDFolder->setObjectName(QStringLiteral("TabSheetCDFolder"));
    auto* sheet = new QVBoxLayout(TabSheetCDFolder);

    auto* folderRow = new QHBoxLayout;
    EditCDFolderPath = new QLineEdit(TabSheetCDFolder);
    EditCDFolderPath->setObjectName(QStringLiteral("EditCDFolderPath"));
    EditCDFolderPath->setPlaceholderText(QStringLiteral("Enter folder path or drag from Explorer."));
    ButtonCDSelectFolder = new QPushButton(QStringLiteral("..."), TabSheetCDFolder);
    ButtonCDSelectFolder->setObjectName(QStringLiteral("ButtonCDSelectFolder"));
    ButtonCDSelectFolder->setToolTip(
        Hint("Browse for folder.\rUse this to select a folder of files for which to make a digest."));
    ButtonCDSelectFolder->setFixedWidth(32);
    folderRow->addWidget(EditCDFolderPath, 1);
    folderRow->addWidget(ButtonCDSelectFolder);
    sheet->addLayout(folderRow);

    CheckBoxCDRecurse = new QCheckBox(QStringLiteral("Include subfolders"), TabSheetCDFolder);
    CheckBoxCDRecurse->setObjectName(QStringLiteral("CheckBoxCDRecurse"));
    CheckBoxCDRecurse->setToolTip(Hint("Select this option if you want the digest to include files in subfolders."));
    CheckBoxCDRecurse->setChecked(true);
    sheet->addWidget(CheckBoxCDRecurse);

    CheckBoxCDFolderIncludeFullPath = new QCheckBox(QStringLiteral("Include full paths in output"), TabSheetCDFolder);
    CheckBoxCDFolderIncludeFullPath->setObjectName(QStringLiteral("CheckBoxCDFolderIncludeFullPath"));
    CheckBoxCDFolderIncludeFullPath->setToolTip(
        Hint("Select this to include complete paths (including drive letter) in output."));
    sheet->addWidget(CheckBoxCDFolderIncludeFullPath);

    auto* outputRow = new QHBoxLayout;
    CheckBoxCDOutput = new QCheckBox(QStringLiteral("Output to File:"), TabSheetCDFolder);
    CheckBoxCDOutput->setObjectName(QStringLiteral("CheckBoxCDOutput"));
    CheckBoxCDOutput->setToolTip(
        Hint("Select this to write the digest to a file in addition to loading it in the viewer."));
    CheckBoxCDOutput->setChecked(true);
    EditCDFolderOutputFileName = new QLineEdit(TabSheetCDFolder);
    EditCDFolderOutputFileName->setObjectName(QStringLiteral("EditCDFolderOutputFileName"));
    EditCDFolderOutputFileName->setToolTip(Hint("Complete path to output file for digest.\r"
                                                "Typing a name here switches Auto Name off."));
    ToolBar1 = new QToolBar(TabSheetCDFolder);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ActionCDAutoName = new QAction(QStringLiteral("Auto Name"), this);
    ActionCDAutoName->setObjectName(QStringLiteral("ActionCDAutoName"));
    ActionCDAutoName->setToolTip(QStringLiteral("Automatically name digest file"));
    ActionCDAutoName->setCheckable(true);
    ActionCDAutoName->setChecked(true);
    ActionCDBrowseForOutputFile = new QAction(QStringLiteral("Browse for Output File"), this);
    ActionCDBrowseForOutputFile->setObjectName(QStringLiteral("ActionCDBrowseForOutputFile"));
    ActionCDBrowseForOutputFile->setToolTip(QStringLiteral("Browse for Digest File Output..."));
    ToolBar1->addAction(ActionCDAutoName);
    ToolBar1->addAction(ActionCDBrowseForOutputFile);
    // The output name gets a row of its own: it is a full path.
    outputRow->addWidget(CheckBoxCDOutput);
    outputRow->addStretch(1);
    outputRow->addWidget(ToolBar1);
    sheet->addLayout(outputRow);
    sheet->addWidget(EditCDFolderOutputFileName);

    LabelCDFolderOutputFileExists = new QLabel(
        QStringLiteral("Warning: Existing file will be replaced once the new digest is complete."), TabSheetCDFolder);
    LabelCDFolderOutputFileExists->setObjectName(QStringLiteral("LabelCDFolderOutputFileExists"));
    LabelCDFolderOutputFileExists->setEnabled(false); // greyed
    // Stays hidden until UpdateCDOutputFileName finds that the output file exists.
    LabelCDFolderOutputFileExists->setVisible(false);
    sheet->addWidget(LabelCDFolderOutputFileExists);
    sheet->addStretch(1);

    PageControlCD->addTab(TabSheetCDFolder, QStringLiteral("Checksum Digest for Files in a Folder"));
    layout->addWidget(PageControlCD);

    // The workers' rows take the page's free space, not the options.
    FRcdProgress = new TFrameCvnProgress(this);
    FRcdProgress->setObjectName(QStringLiteral("FRcdProgress"));
    layout->addWidget(FRcdProgress, 1);
}

void TPageCreateDigest::ConnectEvents()
{
    // GoCD starts this same Run object each time, so its signals are connected once, here.
    connect(&WorkCD.Run, &TCreateDigestRun::Written, this, &TPageCreateDigest::ReportCD);
    connect(&WorkCD.Run, &TCreateDigestRun::Ended, this, &TPageCreateDigest::OnCDEnded);
    // Connected ahead of update on the same signal. Qt calls slots in the order of connection, so
    // the settings hold the new style before the host updates its controls.
    connect(CBCDDigestType, &QComboBox::currentIndexChanged, this, &TPageCreateDigest::CBCDDigestTypeChange);
    // Uses triggered, which comes from the user, and not toggled, which setChecked emits too. Code
    // that sets Auto Name therefore does not check the output box as a side effect.
    connect(ActionCDAutoName, &QAction::triggered, this, &TPageCreateDigest::ActionCDAutoNameExecute);
    connect(
        ActionCDBrowseForOutputFile, &QAction::triggered, this, &TPageCreateDigest::ActionCDBrowseForOutputFileExecute);
    // Must stay textEdited: UpdateCDOutputFileName calls setText, and with textChanged the
    // automatic name would switch Auto Name off as soon as it was filled in.
    connect(
        EditCDFolderOutputFileName, &QLineEdit::textEdited, this, &TPageCreateDigest::EditCDFolderOutputFileNameEdited);
    connect(ButtonCDSelectFolder, &QPushButton::clicked, this, &TPageCreateDigest::ButtonCDSelectFolderClick);
    // Go, the automatic name and the warning of an existing file follow these.
    const auto update = [this] { FHost.UpdateControls(); };
    connect(EditCDFolderPath, &QLineEdit::textChanged, this, update);
    connect(EditCDFolderOutputFileName, &QLineEdit::textChanged, this, update);
    connect(CBCDDigestType, &QComboBox::currentIndexChanged, this, update);
    connect(CheckBoxCDOutput, &QCheckBox::toggled, this, update);
    connect(ActionCDAutoName, &QAction::toggled, this, update);
    connect(PageControlCD, &QTabWidget::currentChanged, this, update);
}

// The combo's index is -1 when nothing is selected. That, or an index past the end of
// DigestOptions(), falls back to 0, so the result can index the list as long as it has an entry.
// The test for a negative index comes before the cast, which would turn -1 into a huge number.
int TPageCreateDigest::SelectedChoice() const
{
    const int index = CBCDDigestType->currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < DigestOptions().size() ? index : 0;
}

const TDigestOptions& TPageCreateDigest::SelectedDigestOption() const
{
    return DigestOptions()[static_cast<std::size_t>(SelectedChoice())];
}

// Stores the index as it comes, -1 included; ApplySettings turns an index out of range into 0 when
// it reads the setting back.
void TPageCreateDigest::CBCDDigestTypeChange(int index)
{
    FHost.Settings().CDDigestStyle = index;
}

// An automatic name has a use only when a file is written, so turning it on turns the output on.
// Turning it off leaves the output box alone.
void TPageCreateDigest::ActionCDAutoNameExecute(bool checked)
{
    if (checked) {
        CheckBoxCDOutput->setChecked(true);
    }
}

void TPageCreateDigest::EditCDFolderOutputFileNameEdited()
{
    // The user's own name: the automatic name leaves it alone from now on.
    ActionCDAutoName->setChecked(false);
}

void TPageCreateDigest::ActionCDBrowseForOutputFileExecute()
{
    const QString current = EditCDFolderOutputFileName->text();
    // The absolute path completes a relative name from the working folder, so a bare name such as
    // "sums.md5" passes this test too. If the folder is missing, the dialog gets an empty start.
    const QString start
        = !current.isEmpty() && DirectoryExists(QFileInfo(current).absolutePath()) ? current : QString();
    const QString chosen = RunBrowseDialog(this,
        {TBrowseRequest::SaveFile, QStringLiteral("Specify digest output file"), start, DigestFileDialogFilter()});
    // A cancelled dialog changes nothing, Auto Name included.
    if (chosen.isEmpty()) {
        return;
    }
    // Auto Name goes off before the text is set. Setting the text triggers an update, and with the
    // action still checked that update could put the automatic name over the chosen one.
    ActionCDAutoName->setChecked(false);
    EditCDFolderOutputFileName->setText(QDir::toNativeSeparators(WithDigestExtension(chosen, SelectedDigestOption())));
    CheckBoxCDOutput->setChecked(true);
}

void TPageCreateDigest::ButtonCDSelectFolderClick()
{
    FHost.BrowseForFolder(EditCDFolderPath);
}

// Brings the automatic name and the warning into line with the controls. With Auto Name off or the
// folder empty, the name already in the edit stays.
void TPageCreateDigest::UpdateCDOutputFileName()
{
    const QString folder = EditCDFolderPath->text();
    if (ActionCDAutoName->isChecked() && !folder.isEmpty()) {
        const TDigestOptions& option = SelectedDigestOption();
        // The two parts are joined without a separator, so this relies on NormalizeFolder ending
        // the folder with one.
        const QString name = NormalizeFolder(folder) + StandardDigestFileName(option.Format, option.Methods);
        // Setting even the same text would move the cursor to the end and clear the undo history,
        // and this code runs each time UpdateGoEnabled is called. A new name emits textChanged,
        // and an update that follows from it finds the name equal and stops here.
        if (EditCDFolderOutputFileName->text() != name) {
            EditCDFolderOutputFileName->setText(name);
        }
    }
    const QString output = EditCDFolderOutputFileName->text();
    // The warning needs all three conditions, so it appears only when a run would really replace a
    // file.
    LabelCDFolderOutputFileExists->setVisible(CheckBoxCDOutput->isChecked() && !output.isEmpty() && FileExists(output));
}

// Asking this also refreshes the output name and the warning. A folder text is enough to enable
// the button; whether the folder exists is checked in GoCD.
bool TPageCreateDigest::UpdateGoEnabled()
{
    UpdateCDOutputFileName();
    return PageControlCD->currentWidget() == TabSheetCDFolder && !EditCDFolderPath->text().isEmpty();
}

void TPageCreateDigest::EnableInputs(bool enabled)
{
    // The output file edit stays usable while a task runs, so the sheet that
    // holds it is not disabled as a whole.
    for (QWidget* input : std::initializer_list<QWidget*>{CBCDDigestType, EditCDFolderPath, ButtonCDSelectFolder,
             CheckBoxCDRecurse, CheckBoxCDFolderIncludeFullPath, CheckBoxCDOutput}) {
        input->setEnabled(enabled);
    }
    // Actions are not widgets, so they cannot go in the list above.
    ActionCDAutoName->setEnabled(enabled);
    ActionCDBrowseForOutputFile->setEnabled(enabled);
}

void TPageCreateDigest::AbortTask()
{
    WorkCD.Run.Abort();
}

bool TPageCreateDigest::IsBusy() const
{
    return WorkCD.Run.IsRunning();
}

// The digest type is not among these: it is kept in the settings as CDDigestStyle and comes back
// through ApplySettings.
void TPageCreateDigest::RegisterProperties(TPropertyStore& store)
{
    store.Add(EditCDFolderPath, StoredProperties.CreateFolder);
    store.Add(PageControlCD, StoredProperties.CreateInnerPage);
    store.Add(CheckBoxCDFolderIncludeFullPath, StoredProperties.CreateFullPaths);
    store.Add(CheckBoxCDOutput, StoredProperties.CreateToFile);
    store.Add(ActionCDAutoName, StoredProperties.CreateAutoName);
    // Added after the folder and Auto Name. Loaded earlier, while Auto Name still had its checked
    // start value, a name typed by the user could be replaced by the automatic one.
    store.Add(EditCDFolderOutputFileName, StoredProperties.CreateOutputName);
    store.Add(CheckBoxCDRecurse, StoredProperties.CreateRecurse);
}

void TPageCreateDigest::DropName(const QString& name)
{
    // A dropped file stands for the folder that holds it: on Windows, C:\Data\a.txt gives
    // C:\Data\. A name that is no folder and has no separator gives an empty text and ends in a
    // beep.
    const QString folder = DirectoryExists(name) ? name : FolderPartOf(name);
    if (folder.isEmpty()) {
        Messages().Beep();
    } else {
        EditCDFolderPath->setText(folder);
    }
}

// A style outside the list selects the first entry. When this moves the combo,
// CBCDDigestTypeChange writes the index used back to the host's settings; if that entry was
// already selected, no signal comes and the stored value stays.
void TPageCreateDigest::ApplySettings(const TcvnSettings& settings)
{
    const int style = settings.CDDigestStyle;
    CBCDDigestType->setCurrentIndex(style >= 0 && style < CBCDDigestType->count() ? style : 0);
}

void TPageCreateDigest::AdjustFonts()
{
    FRcdProgress->UseSmallRows();
}

void TPageCreateDigest::Go()
{
    GoCD();
}

// Each check that can refuse the run comes before the progress frame and the host are told of it,
// so a refusal needs no clean-up.
void TPageCreateDigest::GoCD()
{
    // A second start would clear WorkCD.Items while the workers of the first are still appending
    // to it.
    if (WorkCD.Run.IsRunning()) {
        return;
    }
    // The automatic name as of this moment, whatever last brought it up to date.
    UpdateCDOutputFileName();
    const QString folderText = EditCDFolderPath->text();
    if (!DirectoryExists(folderText)) {
        Messages().ShowMessage(QStringLiteral("Folder not found:\r") + folderText);
        return;
    }
    // An existing digest stays until the new one is complete (it is then
    // replaced in one step), so only check here that it can be replaced.
    const bool output = CheckBoxCDOutput->isChecked();
    // Read once and used for the checks, WorkCD and params alike. The edit stays usable during a
    // run, and a name typed then does not reach the run in progress.
    const QString outputFile = EditCDFolderOutputFileName->text();
    // Without a name the run would write nothing and still end as done.
    if (output && outputFile.trimmed().isEmpty()) {
        Messages().ShowMessage(QStringLiteral("Please enter a name for the output file."));
        return;
    }
    if (output && FileExists(outputFile) && !CanReplaceExistingFile(outputFile)) {
        Messages().ShowMessage(QStringLiteral("Error: Unable to replace existing file:\r") + outputFile);
        return;
    }

    const QString folder = NormalizeFolder(folderText);
    // This can emit textChanged and so rewrite the output edit, but outputFile was read earlier
    // and remains the name that was checked.
    EditCDFolderPath->setText(folder);
    TcvnWorkCD& work = WorkCD;
    work.Choice = SelectedChoice();
    work.Output = output;
    work.FullPaths = CheckBoxCDFolderIncludeFullPath->isChecked();
    work.OutputFileName = outputFile;

    FRcdProgress->Begin(QStringLiteral("Creating checksum digest..."), QStringLiteral("Building File List"), true);

    // Has to be emptied before Start, because from then on OnLine appends to it from a worker's
    // thread.
    work.Items.clear();
    // Choice came from SelectedChoice, so it is already in range.
    const TDigestOptions& option = DigestOptions()[static_cast<std::size_t>(work.Choice)];
    TCreateDigestParams params;
    params.Folder = folder;
    params.Recurse = CheckBoxCDRecurse->isChecked();
    params.Methods = option.Methods;
    params.Format = option.Format;
    params.FullPaths = work.FullPaths;
    // An empty name tells the run to write no file; the lines still reach the viewer through
    // OnLine.
    params.Output = output ? outputFile : QString();
    params.Workers = {FHost.Settings().ThreadCount, FHost.Settings().SingleThreadOnCD};
    params.ProgressIntervalMs = MeterRefreshMs;
    // On a worker's thread, one line at a time; read once the digest is written.
    params.OnLine = [this](const QString& line) { WorkCD.Items.append(line); };

    // The frame follows the run, and the host opens the task, before Start, so both are ready for
    // whatever the run reports first. OnCDEnded calls EndTask, which must not come ahead of
    // BeginTask.
    FRcdProgress->Follow(work.Run, static_cast<std::int32_t>(folder.size()));
    FHost.BeginTask(TaskCode());
    work.Run.Start(params);
}

// Reads WorkCD.Items, which OnCDEnded clears, so it has to run before that handler.
void TPageCreateDigest::ReportCD(const TCreateDigestResult& result)
{
    // The message takes the place of the report here, and EndStatus later puts the same text in
    // the status line.
    if (result.Outcome == TCreateOutcome::OpenFailed || result.Outcome == TCreateOutcome::WriteFailed) {
        Messages().ShowMessage(result.Error);
        return;
    }
    TFormReport* report = FHost.FormReport();
    report->BeginReport(FHost.Settings().ReportFontName, FHost.Settings().ReportFontSize);
    AddDigestItems(*report, WorkCD.Items);
    report->EndReport();
    FRcdProgress->Show(QString(), QStringLiteral("Viewing report."));
    report->ShowModal();
    // ShowModal has returned by now, so this saves the report's state as the user left it.
    ReportFormState().Save(*report, FHost.Store());
}

void TPageCreateDigest::OnCDEnded(const TCreateDigestResult& result)
{
    ShowCreateRunEnd(*FRcdProgress, result);
    WorkCD.Items.clear();
    WorkCD.OutputFileName.clear();
    // Comes after ShowCreateRunEnd, which may have set an empty status, so that the outcome's text
    // is what remains.
    FRcdProgress->SetIdle(EndStatus(result));
    // Last, when the work is cleared and the frame idle, so the next run finds nothing left of
    // this one.
    FHost.EndTask();
}

// Puts the frame to rest before showing a message, so the meters of the finished run do not stay
// visible behind it.
void ShowCreateRunEnd(TFrameCvnProgress& progress, const TCreateDigestResult& result)
{
    const bool failed = result.Outcome == TCreateOutcome::NoWorkers || result.Outcome == TCreateOutcome::Failed;
    // NoFiles, NoWorkers and Failed go on whatever the count; other outcomes do so only if no file
    // was found. An abort with 12 files found returns here, while one with 0 found resets the
    // frame without a message. Open and write errors get no message below because ReportCD shows
    // them.
    if (result.Outcome != TCreateOutcome::NoFiles && !failed && progress.FilesFound() != 0) {
        return;
    }
    // The run ended without a digest: no files, no thread, lost work, or
    // an abort while listing.
    progress.SetIdle(QString());
    if (result.Outcome == TCreateOutcome::NoFiles) {
        Messages().ShowMessage(QStringLiteral("No files found."));
    } else if (failed) {
        Messages().ShowMessage(result.Error);
    }
}

// NoFiles and Stopped end with the same text as a written digest. The switch has no default, so a
// compiler can warn when an outcome is added to the enum and not handled here.
QString TPageCreateDigest::EndStatus(const TCreateDigestResult& result)
{
    switch (result.Outcome) {
    case TCreateOutcome::Aborted:
        return TFrameCvnProgress::AbortedText();
    case TCreateOutcome::NoWorkers:
    case TCreateOutcome::Failed:
    case TCreateOutcome::OpenFailed:
    case TCreateOutcome::WriteFailed:
        return result.Error;
    case TCreateOutcome::Written:
    case TCreateOutcome::NoFiles:
    case TCreateOutcome::Stopped:
        break;
    }
    return TFrameCvnProgress::DoneText();
}

} // namespace corva
