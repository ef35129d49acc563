/*
 * Lets the user choose a folder, a digest method and format, and an optional output file, then
 * hashes the folder's files in a background run and shows the digest lines as a report. Changes in
 * the controls ask the host for an update, which keeps the automatic name, the warning and Go in
 * step. StartRun checks the inputs, copies them into FWork and the run's parameters, and starts
 * the run. The run then calls back: Written leads to ShowReport, which reads the collected lines,
 * and Ended leads to OnRunEnded, which clears them and ends the host's task. The free functions
 * hold the rules on names, dialogs and run endings that do not need this page's controls.
 */
#include "PageCreateDigest.h"

#include "app/FormReport.h"
#include "app/FrameProgress.h"
#include "app/PageTestDigest.h"
#include "app/Settings.h"
#include "app/Shell.h"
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

// Tool tip texts here use "\r" between their parts, so they pass through MessageDisplayText before
// a control gets them.
QString Hint(const char* text)
{
    return MessageDisplayText(QString::fromUtf8(text));
}

} // namespace

bool CanReplaceExistingFile(const QString& fileName)
{
    // QFileInfo calls a file that does not exist not writable, so the answer for a new name is
    // false. StartRun therefore asks this after FileExists has said yes.
    const QFileInfo file(fileName);
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

QString DigestFileDialogFilter()
{
    // Two semicolons separate the entries. The first entry is the one a dialog starts with, so it
    // covers all four digest extensions at once.
    return QStringLiteral("Checksum Digest Files (*.cvn *.md5 *.sfv *.sha1);;All Files (*);;"
                          "Corvane digest files (*.cvn);;md5sum digest files (*.md5);;"
                          "sha1sum digest files (*.sha1);;SFV digest files (*.sfv)");
}

QString WithDigestExtension(const QString& name, const TDigestOptions& choice)
{
    // Any suffix counts as the user's choice, whether or not it is a digest extension: "list.txt"
    // comes back unchanged.
    if (!QFileInfo(name).suffix().isEmpty()) {
        return name;
    }
    // The extension is taken from the standard file name of the format and methods, so it agrees
    // with the automatic name. If that extension is md5, "list" becomes "list.md5", and "list."
    // also becomes "list.md5" because the dot already there is used.
    const QString extension = QFileInfo(StandardDigestFileName(choice.Format, choice.Methods)).suffix();
    return name.endsWith(u'.') ? name + extension : name + u'.' + extension;
}

TPageCreateDigest::TPageCreateDigest(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("PageCreateDigest"));
    // The controls are built before any signal is connected. The connections need the objects to
    // exist, and filling the combo box moves its index from -1 to 0, which would otherwise
    // overwrite the DigestStyle setting with 0.
    BuildLayout();
    ConnectEvents();
}

void TPageCreateDigest::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    auto* choiceRow = new QHBoxLayout;
    LabelDigestType = new QLabel(QStringLiteral("Method and Format:"), this);
    LabelDigestType->setObjectName(QStringLiteral("LabelDigestType"));
    ComboBoxDigestType = new QComboBox(this);
    ComboBoxDigestType->setObjectName(QStringLiteral("ComboBoxDigestType"));
    ComboBoxDigestType->setMaxVisibleItems(20);
    ComboBoxDigestType->setToolTip(Hint("Select the checksum and output format for the digest.\r"
                                        "For maximum compatibility with other summers, choose MD5."));
    // Items are added in the order of DigestOptions, so a combo box position is also an index into
    // that table. SelectedChoice, the DigestStyle setting and StartRun rely on this.
    for (const TDigestOptions& option : DigestOptions()) {
        ComboBoxDigestType->addItem(option.Caption);
    }
    LabelDigestType->setBuddy(ComboBoxDigestType);
    choiceRow->addWidget(LabelDigestType);
    choiceRow->addWidget(ComboBoxDigestType, 1);
    layout->addLayout(choiceRow);

    TabsSource = new QTabWidget(this);
    TabsSource->setObjectName(QStringLiteral("TabsSource"));
    // Created without a parent because addTab below hands it to the tab widget, which then owns it
    // together with the controls placed on it.
    PageFolder = new QWidget;
    PageFolder->setObjectName(QStringLiteral("PageFolder"));
    auto* sheet = new QVBoxLayout(PageFolder);

    auto* folderRow = new QHBoxLayout;
    EditFolderPath = new QLineEdit(PageFolder);
    EditFolderPath->setObjectName(QStringLiteral("EditFolderPath"));
    EditFolderPath->setPlaceholderText(QStringLiteral("Enter folder path or drag from Explorer."));
    ButtonSelectFolder = new QPushButton(QStringLiteral("..."), PageFolder);
    ButtonSelectFolder->setObjectName(QStringLiteral("ButtonSelectFolder"));
    ButtonSelectFolder->setToolTip(
        Hint("Browse for folder.\rUse this to select a folder of files for which to make a digest."));
    ButtonSelectFolder->setFixedWidth(32);
    folderRow->addWidget(EditFolderPath, 1);
    folderRow->addWidget(ButtonSelectFolder);
    sheet->addLayout(folderRow);

    CheckBoxRecurse = new QCheckBox(QStringLiteral("Include subfolders"), PageFolder);
    CheckBoxRecurse->setObjectName(QStringLiteral("CheckBoxRecurse"));
    CheckBoxRecurse->setToolTip(Hint("Select this option if you want the digest to include files in subfolders."));
    CheckBoxRecurse->setChecked(true);
    sheet->addWidget(CheckBoxRecurse);

    CheckBoxFullPaths = new QCheckBox(QStringLiteral("Include full paths in output"), PageFolder);
    CheckBoxFullPaths->setObjectName(QStringLiteral("CheckBoxFullPaths"));
    CheckBoxFullPaths->setToolTip(Hint("Select this to include complete paths (including drive letter) in output."));
    sheet->addWidget(CheckBoxFullPaths);

    auto* outputRow = new QHBoxLayout;
    CheckBoxOutput = new QCheckBox(QStringLiteral("Output to File:"), PageFolder);
    CheckBoxOutput->setObjectName(QStringLiteral("CheckBoxOutput"));
    CheckBoxOutput->setToolTip(
        Hint("Select this to write the digest to a file in addition to loading it in the viewer."));
    CheckBoxOutput->setChecked(true);
    EditOutputFileName = new QLineEdit(PageFolder);
    EditOutputFileName->setObjectName(QStringLiteral("EditOutputFileName"));
    EditOutputFileName->setToolTip(Hint("Complete path to output file for digest.\r"
                                        "Typing a name here switches Auto Name off."));
    ToolBarOutput = new QToolBar(PageFolder);
    ToolBarOutput->setObjectName(QStringLiteral("ToolBarOutput"));
    ToolBarOutput->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The page owns both actions. The tool bar shows them as text buttons, and these follow the
    // checked and enabled state of the actions.
    ActionAutoName = new QAction(QStringLiteral("Auto Name"), this);
    ActionAutoName->setObjectName(QStringLiteral("ActionAutoName"));
    ActionAutoName->setToolTip(QStringLiteral("Automatically name digest file"));
    ActionAutoName->setCheckable(true);
    ActionAutoName->setChecked(true);
    ActionBrowseForOutputFile = new QAction(QStringLiteral("Browse for Output File"), this);
    ActionBrowseForOutputFile->setObjectName(QStringLiteral("ActionBrowseForOutputFile"));
    ActionBrowseForOutputFile->setToolTip(QStringLiteral("Browse for Digest File Output..."));
    ToolBarOutput->addAction(ActionAutoName);
    ToolBarOutput->addAction(ActionBrowseForOutputFile);
    // The output name gets a row of its own: it is a full path.
    outputRow->addWidget(CheckBoxOutput);
    outputRow->addStretch(1);
    outputRow->addWidget(ToolBarOutput);
    sheet->addLayout(outputRow);
    sheet->addWidget(EditOutputFileName);

    LabelOutputFileExists = new QLabel(
        QStringLiteral("Warning: Existing file will be replaced once the new digest is complete."), PageFolder);
    LabelOutputFileExists->setObjectName(QStringLiteral("LabelOutputFileExists"));
    LabelOutputFileExists->setEnabled(false); // greyed
    // Hidden until UpdateOutputFileName finds that the output file exists.
    LabelOutputFileExists->setVisible(false);
    sheet->addWidget(LabelOutputFileExists);
    sheet->addStretch(1);

    TabsSource->addTab(PageFolder, QStringLiteral("Checksum Digest for Files in a Folder"));
    layout->addWidget(TabsSource);

    // The workers' rows take the page's free space, not the options.
    FrameCreateDigestProgress = new TFrameProgress(this);
    FrameCreateDigestProgress->setObjectName(QStringLiteral("FrameCreateDigestProgress"));
    layout->addWidget(FrameCreateDigestProgress, 1);
}

void TPageCreateDigest::ConnectEvents()
{
    // Written and Ended are handled apart: the first shows the lines, the second clears them. The
    // report needs the lines, so clearing belongs to the handler of the end.
    connect(&FWork.Run, &TCreateDigestRun::Written, this, &TPageCreateDigest::ShowReport);
    connect(&FWork.Run, &TCreateDigestRun::Ended, this, &TPageCreateDigest::OnRunEnded);
    connect(ComboBoxDigestType, &QComboBox::currentIndexChanged, this, &TPageCreateDigest::ComboBoxDigestTypeChange);
    // The signal triggered comes from the user's click and not from setChecked, so switching Auto
    // Name in code does not tick the output box. The toggled connection further down reacts to
    // both.
    connect(ActionAutoName, &QAction::triggered, this, &TPageCreateDigest::ActionAutoNameExecute);
    connect(ActionBrowseForOutputFile, &QAction::triggered, this, &TPageCreateDigest::ActionBrowseForOutputFileExecute);
    // The signal textEdited is sent for typing but not for setText. With textChanged here, the
    // automatic name would switch Auto Name off the moment it was filled in.
    connect(EditOutputFileName, &QLineEdit::textEdited, this, &TPageCreateDigest::EditOutputFileNameEdited);
    connect(ButtonSelectFolder, &QPushButton::clicked, this, &TPageCreateDigest::ButtonSelectFolderClick);
    // Go, the automatic name and the warning of an existing file follow these.
    const auto update = [this] { FHost.UpdateControls(); };
    connect(EditFolderPath, &QLineEdit::textChanged, this, update);
    connect(EditOutputFileName, &QLineEdit::textChanged, this, update);
    connect(ComboBoxDigestType, &QComboBox::currentIndexChanged, this, update);
    connect(CheckBoxOutput, &QCheckBox::toggled, this, update);
    connect(ActionAutoName, &QAction::toggled, this, update);
    connect(TabsSource, &QTabWidget::currentChanged, this, update);
}

int TPageCreateDigest::SelectedChoice() const
{
    const int index = ComboBoxDigestType->currentIndex();
    // A combo box without a selection reports -1, and that gives 0, the first option. The sign is
    // tested before the cast to an unsigned type.
    return index >= 0 && static_cast<std::size_t>(index) < DigestOptions().size() ? index : 0;
}

const TDigestOptions& TPageCreateDigest::SelectedDigestOption() const
{
    return DigestOptions()[static_cast<std::size_t>(SelectedChoice())];
}

void TPageCreateDigest::ComboBoxDigestTypeChange(int index)
{
    // The choice goes into the settings as soon as it changes, since this page has no
    // CollectSettings that would gather it later. ApplySettings reads the same value back.
    FHost.Settings().DigestStyle = index;
}

void TPageCreateDigest::ActionAutoNameExecute(bool checked)
{
    // An automatic name serves a digest that goes to a file, so asking for one also turns file
    // output on. Switching Auto Name off leaves the output box as it is.
    if (checked) {
        CheckBoxOutput->setChecked(true);
    }
}

void TPageCreateDigest::EditOutputFileNameEdited()
{
    // The user's own name: the automatic name leaves it alone from now on.
    ActionAutoName->setChecked(false);
}

void TPageCreateDigest::ActionBrowseForOutputFileExecute()
{
    const QString current = EditOutputFileName->text();
    // The dialog starts from the current name only while its folder exists; otherwise it gets an
    // empty start.
    const QString start
        = !current.isEmpty() && DirectoryExists(QFileInfo(current).absolutePath()) ? current : QString();
    const QString chosen = RunBrowseDialog(this,
        {TBrowseRequest::SaveFile, QStringLiteral("Specify digest output file"), start, DigestFileDialogFilter()});
    // An empty name means that the dialog was cancelled, so the name, Auto Name and the output box
    // keep their state.
    if (chosen.isEmpty()) {
        return;
    }
    // Must come before setText. The change of text asks for an update, and with Auto Name still on
    // UpdateOutputFileName would put the automatic name back over the chosen one.
    ActionAutoName->setChecked(false);
    EditOutputFileName->setText(QDir::toNativeSeparators(WithDigestExtension(chosen, SelectedDigestOption())));
    CheckBoxOutput->setChecked(true);
}

void TPageCreateDigest::ButtonSelectFolderClick()
{
    FHost.BrowseForFolder(EditFolderPath);
}

void TPageCreateDigest::UpdateOutputFileName()
{
    const QString folder = EditFolderPath->text();
    // With an empty folder there is nothing to build a name from, so the last name stays in the
    // edit.
    if (ActionAutoName->isChecked() && !folder.isEmpty()) {
        const TDigestOptions& option = SelectedDigestOption();
        // The normalised folder ends with a separator, so the file name can be appended directly.
        const QString name = NormalizeFolder(folder) + StandardDigestFileName(option.Format, option.Methods);
        // setText clears the undo history and selection and moves the cursor to the end, even for
        // equal text, so an unchanged name is not set again.
        if (EditOutputFileName->text() != name) {
            EditOutputFileName->setText(name);
        }
    }
    const QString output = EditOutputFileName->text();
    // The disk is asked on each update, so the warning also follows a file that has appeared or
    // gone since the last one. It needs output to a file and a name as well.
    LabelOutputFileExists->setVisible(CheckBoxOutput->isChecked() && !output.isEmpty() && FileExists(output));
}

bool TPageCreateDigest::UpdateGoEnabled()
{
    // This query has a side effect on purpose: each time Go's state is worked out, the automatic
    // name and the warning are refreshed too. Whether the folder exists is left to StartRun, which
    // can tell the user.
    UpdateOutputFileName();
    return TabsSource->currentWidget() == PageFolder && !EditFolderPath->text().isEmpty();
}

// A name typed during a run does not reach that run, because StartRun has already copied the name
// into the parameters.
void TPageCreateDigest::EnableInputs(bool enabled)
{
    // The output file edit stays usable while a task runs, so the sheet that
    // holds it is not disabled as a whole.
    for (QWidget* input : std::initializer_list<QWidget*>{ComboBoxDigestType, EditFolderPath, ButtonSelectFolder,
             CheckBoxRecurse, CheckBoxFullPaths, CheckBoxOutput}) {
        input->setEnabled(enabled);
    }
    // Actions are not widgets, so they cannot be part of the list above. Disabling them greys
    // their tool bar buttons.
    ActionAutoName->setEnabled(enabled);
    ActionBrowseForOutputFile->setEnabled(enabled);
}

void TPageCreateDigest::AbortTask()
{
    // This just asks the run to stop. The controls and the host's task are put right in
    // OnRunEnded, when the run reports its end.
    FWork.Run.Abort();
}

bool TPageCreateDigest::IsBusy() const
{
    return FWork.Run.IsRunning();
}

void TPageCreateDigest::RegisterProperties(TPropertyStore& store)
{
    // The digest choice is missing from this list because it is kept in the settings as
    // DigestStyle.
    store.Add(EditFolderPath, StoredProperties.CreateFolder);
    store.Add(TabsSource, StoredProperties.CreateInnerPage);
    store.Add(CheckBoxFullPaths, StoredProperties.CreateFullPaths);
    store.Add(CheckBoxOutput, StoredProperties.CreateToFile);
    store.Add(ActionAutoName, StoredProperties.CreateAutoName);
    store.Add(EditOutputFileName, StoredProperties.CreateOutputName);
    store.Add(CheckBoxRecurse, StoredProperties.CreateRecurse);
}

void TPageCreateDigest::DropName(const QString& name)
{
    // A dropped file stands for the folder it lies in. If no folder can be found in the name, the
    // edit is left alone and a beep tells the user.
    const QString folder = DirectoryExists(name) ? name : FolderPartOf(name);
    if (folder.isEmpty()) {
        Messages().Beep();
    } else {
        EditFolderPath->setText(folder);
    }
}

void TPageCreateDigest::ApplySettings(const TSettings& settings)
{
    const int style = settings.DigestStyle;
    // A stored value may not fit the list: if the box had 8 entries, 0 to 7 would be taken as they
    // are, while -1 and 8 would select entry 0.
    ComboBoxDigestType->setCurrentIndex(style >= 0 && style < ComboBoxDigestType->count() ? style : 0);
}

void TPageCreateDigest::AdjustFonts()
{
    FrameCreateDigestProgress->UseSmallRows();
}

void TPageCreateDigest::Go()
{
    StartRun();
}

void TPageCreateDigest::StartRun()
{
    // A second start is ignored while a run is active, since the running one still uses FWork and
    // fills its Items.
    if (FWork.Run.IsRunning()) {
        return;
    }
    // The automatic name as of this moment, whatever last brought it up to date.
    UpdateOutputFileName();
    const QString folderText = EditFolderPath->text();
    // All checks come before Begin and BeginTask, so a refused start leaves the progress frame and
    // the host's task untouched.
    if (!DirectoryExists(folderText)) {
        Messages().ShowMessage(QStringLiteral("Folder not found:\r") + folderText);
        return;
    }
    // An existing digest stays until the new one is complete (it is then
    // replaced in one step), so only check here that it can be replaced.
    const bool output = CheckBoxOutput->isChecked();
    const QString outputFile = EditOutputFileName->text();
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
    // Shows the user the folder in the form the run uses. The output name was read before this, so
    // the update that the new text causes cannot change it for this run.
    EditFolderPath->setText(folder);
    TCreateDigestWork& work = FWork;
    work.Choice = SelectedChoice();
    work.Output = output;
    work.FullPaths = CheckBoxFullPaths->isChecked();
    work.OutputFileName = outputFile;

    FrameCreateDigestProgress->Begin(
        QStringLiteral("Creating checksum digest..."), QStringLiteral("Building File List"), true);

    // Emptied before the start because the workers append to it; lines left here would show up in
    // the new report.
    work.Items.clear();
    const TDigestOptions& option = DigestOptions()[static_cast<std::size_t>(work.Choice)];
    TCreateDigestParams params;
    params.Folder = folder;
    params.Recurse = CheckBoxRecurse->isChecked();
    params.Methods = option.Methods;
    params.Format = option.Format;
    params.FullPaths = work.FullPaths;
    // An empty name tells the run not to write a file; the lines still reach OnLine for the
    // report.
    params.Output = output ? outputFile : QString();
    params.Workers = {FHost.Settings().ThreadCount, FHost.Settings().SingleThreadOnCD};
    params.ProgressIntervalMs = MeterRefreshMs;
    // On a worker's thread, one line at a time; read once the digest is written.
    params.OnLine = [this](const QString& line) { FWork.Items.append(line); };

    FrameCreateDigestProgress->Follow(work.Run, static_cast<std::int32_t>(folder.size()));
    // Follow and BeginTask come before Start, so that even a run that ends at once finds the frame
    // connected and a begun task for EndTask to close.
    FHost.BeginTask(TaskCode());
    work.Run.Start(params);
}

void TPageCreateDigest::ShowReport(const TCreateDigestResult& result)
{
    // There is no finished digest to view in these two cases. EndStatus later puts the same error
    // text into the page's status.
    if (result.Outcome == TCreateOutcome::OpenFailed || result.Outcome == TCreateOutcome::WriteFailed) {
        Messages().ShowMessage(result.Error);
        return;
    }
    TFormReport* report = FHost.FormReport();
    report->BeginReport(FHost.Settings().ReportFontName, FHost.Settings().ReportFontSize);
    AddDigestItems(*report, FWork.Items);
    report->EndReport();
    FrameCreateDigestProgress->Show(QString(), QStringLiteral("Viewing report."));
    report->ShowModal();
    // Saved after ShowModal has returned, so that it records the report window as the user left
    // it.
    ReportFormState().Save(*report, FHost.Store());
}

void TPageCreateDigest::OnRunEnded(const TCreateDigestResult& result)
{
    // Comes before SetIdle below, because it may blank the status; the final status has to be the
    // last one written.
    ShowCreateRunEnd(*FrameCreateDigestProgress, result);
    FWork.Items.clear();
    FWork.OutputFileName.clear();
    FrameCreateDigestProgress->SetIdle(EndStatus(result));
    // Comes last, when the lines and the output name are cleared and the page is ready for another
    // run.
    FHost.EndTask();
}

void ShowCreateRunEnd(TFrameProgress& progress, const TCreateDigestResult& result)
{
    // OpenFailed and WriteFailed are left out because ShowReport has already shown their error;
    // adding them would tell the user twice.
    const bool failed = result.Outcome == TCreateOutcome::NoWorkers || result.Outcome == TCreateOutcome::Failed;
    // The frame is left alone when files were found and the run did not fail. Written with 12
    // files returns here; Aborted with 0 files found goes on and has the frame cleared, but shows
    // no message.
    if (result.Outcome != TCreateOutcome::NoFiles && !failed && progress.FilesFound() != 0) {
        return;
    }
    // The run ended without a digest: no files, no thread, lost work, or
    // an abort while listing.
    progress.SetIdle(QString());
    // An abort or stop during listing matches neither branch, so it ends without a message.
    if (result.Outcome == TCreateOutcome::NoFiles) {
        Messages().ShowMessage(QStringLiteral("No files found."));
    } else if (failed) {
        Messages().ShowMessage(result.Error);
    }
}

QString TPageCreateDigest::EndStatus(const TCreateDigestResult& result)
{
    switch (result.Outcome) {
    case TCreateOutcome::Aborted:
        return TFrameProgress::AbortedText();
    case TCreateOutcome::NoWorkers:
    case TCreateOutcome::Failed:
    case TCreateOutcome::OpenFailed:
    case TCreateOutcome::WriteFailed:
        return result.Error;
    // These endings share the plain "done" text; for NoFiles, ShowCreateRunEnd has given its own
    // message. The switch has no default, so a compiler can point out an outcome added later.
    case TCreateOutcome::Written:
    case TCreateOutcome::NoFiles:
    case TCreateOutcome::Stopped:
        break;
    }
    return TFrameProgress::DoneText();
}

} // namespace corva
