// The main window's controls as its tests reach them: found by the names
// the layout gives them, as a user finds them on screen, never through the
// window's fields.
#pragma once

#include "app/FormMain.h"
#include "app/FrameHashMethodBoxes.h"
#include "app/FrameProgress.h"
#include "app/PageAbout.h"
#include "app/PageBenchmark.h"
#include "app/PageCreateApplet.h"
#include "app/PageCreateDigest.h"
#include "app/PageSingleFile.h"
#include "app/PageTestDigest.h"

#include "support/FindControl.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace corva::test {

// A snapshot of raw pointers, all filled in by the constructor. The view has no destructor and
// deletes nothing, so it must not be used once the window's controls are gone. No field has a
// default value, so a new control needs both a field here and an initialiser in the constructor; a
// field without one would hold an indeterminate pointer.
struct TFormMainView {
    // Each initialiser is one lookup by type and object name, and none reads another field, so
    // their results do not depend on order. Keep the list in the order of the declarations below
    // all the same, since that is the order in which C++ runs it. The window is taken as const
    // while the pointers are not, so a test holding a const window can still click and type
    // through the view.
    explicit TFormMainView(const TFormMain& window)
        : TabsPages(Find<QTabWidget>(window, "TabsPages"))
        , ButtonHelp(Find<QPushButton>(window, "ButtonHelp"))
        , ButtonSettings(Find<QPushButton>(window, "ButtonSettings"))
        , ButtonAbort(Find<QPushButton>(window, "ButtonAbort"))
        , ButtonGo(Find<QPushButton>(window, "ButtonGo"))
        , PageSingleFile(Find<TPageSingleFile>(window, "PageSingleFile"))
        , EditFile(Find<QLineEdit>(window, "EditFile"))
        , ButtonBrowseFile(Find<QPushButton>(window, "ButtonBrowseFile"))
        , FrameMethods(Find<TFrameHashMethodBoxes>(window, "FrameMethods"))
        , FrameSingleFileProgress(Find<TFrameProgress>(window, "FrameSingleFileProgress"))
        , PageCreateDigest(Find<TPageCreateDigest>(window, "PageCreateDigest"))
        , ComboBoxDigestType(Find<QComboBox>(window, "ComboBoxDigestType"))
        , TabsSource(Find<QTabWidget>(window, "TabsSource"))
        , EditFolderPath(Find<QLineEdit>(window, "EditFolderPath"))
        , ButtonSelectFolder(Find<QPushButton>(window, "ButtonSelectFolder"))
        , CheckBoxRecurse(Find<QCheckBox>(window, "CheckBoxRecurse"))
        , CheckBoxFullPaths(Find<QCheckBox>(window, "CheckBoxFullPaths"))
        , CheckBoxOutput(Find<QCheckBox>(window, "CheckBoxOutput"))
        , EditOutputFileName(Find<QLineEdit>(window, "EditOutputFileName"))
        , ActionAutoName(Find<QAction>(window, "ActionAutoName"))
        , ActionBrowseForOutputFile(Find<QAction>(window, "ActionBrowseForOutputFile"))
        , LabelOutputFileExists(Find<QLabel>(window, "LabelOutputFileExists"))
        , FrameCreateDigestProgress(Find<TFrameProgress>(window, "FrameCreateDigestProgress"))
        , PageTestDigest(Find<TPageTestDigest>(window, "PageTestDigest"))
        , EditDigestFile(Find<QLineEdit>(window, "EditDigestFile"))
        , ButtonBrowseDigestFile(Find<QPushButton>(window, "ButtonBrowseDigestFile"))
        , EditBaseFolder(Find<QLineEdit>(window, "EditBaseFolder"))
        , ButtonBrowseBaseFolder(Find<QPushButton>(window, "ButtonBrowseBaseFolder"))
        , CheckBoxVerbose(Find<QCheckBox>(window, "CheckBoxVerbose"))
        , FrameTestDigestProgress(Find<TFrameProgress>(window, "FrameTestDigestProgress"))
        , PageCreateApplet(Find<TPageCreateApplet>(window, "PageCreateApplet"))
        , EditAppletFolder(Find<QLineEdit>(window, "EditAppletFolder"))
        , ButtonBrowseAppletFolder(Find<QPushButton>(window, "ButtonBrowseAppletFolder"))
        , ComboBoxAppletMethod(Find<QComboBox>(window, "ComboBoxAppletMethod"))
        , LabelAppletFiles(Find<QLabel>(window, "LabelAppletFiles"))
        , FrameCreateAppletProgress(Find<TFrameProgress>(window, "FrameCreateAppletProgress"))
        , PageBenchmark(Find<TPageBenchmark>(window, "PageBenchmark"))
        , ComboBoxBenchmarkSize(Find<QComboBox>(window, "ComboBoxBenchmarkSize"))
        , TreeBenchmark(Find<QTreeWidget>(window, "TreeBenchmark"))
        , PageAbout(Find<TPageAbout>(window, "PageAbout"))
        , LabelAboutVersion(Find<QLabel>(window, "LabelAboutVersion"))
        , LinkLicence(Find<QLabel>(window, "LinkLicence"))
        , LinkWebsite(Find<QLabel>(window, "LinkWebsite"))
        , LinkMaker(Find<QLabel>(window, "LinkMaker"))
        , LinkSupport(Find<QLabel>(window, "LinkSupport"))
    {
    }

    // One of two QTabWidget fields, the other being TabsSource. Only the name literal in the
    // constructor tells them apart, so a mix-up would still compile.
    QTabWidget* TabsPages;
    QPushButton* ButtonHelp;
    QPushButton* ButtonSettings;
    QPushButton* ButtonAbort;
    QPushButton* ButtonGo;

    // Typed as the page's own class, so that a test can call the public members of TPageSingleFile
    // through it.
    TPageSingleFile* PageSingleFile;
    QLineEdit* EditFile;
    QPushButton* ButtonBrowseFile;
    // The method check boxes inside the frame have no fields here; a test gets at one through the
    // frame, for example MethodBox(4) for MD5.
    TFrameHashMethodBoxes* FrameMethods;
    // Four fields share the type TFrameProgress, one for each job page that reports progress, so
    // each frame needs an object name of its own.
    TFrameProgress* FrameSingleFileProgress;

    TPageCreateDigest* PageCreateDigest;
    QComboBox* ComboBoxDigestType;
    QTabWidget* TabsSource;
    QLineEdit* EditFolderPath;
    QPushButton* ButtonSelectFolder;
    QCheckBox* CheckBoxRecurse;
    QCheckBox* CheckBoxFullPaths;
    QCheckBox* CheckBoxOutput;
    QLineEdit* EditOutputFileName;
    // An action is no widget: a test runs it with trigger(), not with a simulated mouse click.
    QAction* ActionAutoName;
    QAction* ActionBrowseForOutputFile;
    // Qt's isVisible() is false while any ancestor is hidden, so a check on this label with
    // isVisible() needs the window and the page around it on screen; isHidden() asks about the
    // label alone.
    QLabel* LabelOutputFileExists;
    TFrameProgress* FrameCreateDigestProgress;

    TPageTestDigest* PageTestDigest;
    QLineEdit* EditDigestFile;
    QPushButton* ButtonBrowseDigestFile;
    QLineEdit* EditBaseFolder;
    QPushButton* ButtonBrowseBaseFolder;
    QCheckBox* CheckBoxVerbose;
    TFrameProgress* FrameTestDigestProgress;

    TPageCreateApplet* PageCreateApplet;
    QLineEdit* EditAppletFolder;
    QPushButton* ButtonBrowseAppletFolder;
    QComboBox* ComboBoxAppletMethod;
    QLabel* LabelAppletFiles;
    TFrameProgress* FrameCreateAppletProgress;

    TPageBenchmark* PageBenchmark;
    QComboBox* ComboBoxBenchmarkSize;
    // The rows are QTreeWidgetItem objects, which have no object name, so a test reads them
    // through the tree.
    QTreeWidget* TreeBenchmark;

    TPageAbout* PageAbout;
    QLabel* LabelAboutVersion;
    // The links are labels, which have no click(); Qt reports a followed link through the label's
    // linkActivated signal.
    QLabel* LinkLicence;
    QLabel* LinkWebsite;
    QLabel* LinkMaker;
    QLabel* LinkSupport;
};

} // namespace corva::test
