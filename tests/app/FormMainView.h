// The main window's controls as its tests reach them: found by the names
// the layout gives them, as a user finds them on screen, never through the
// window's fields.
#pragma once

#include "app/Corvane_HashMethodBoxesFrame.h"
#include "app/Corvane_PageAbout.h"
#include "app/Corvane_PageBenchmark.h"
#include "app/Corvane_PageCreateApplet.h"
#include "app/Corvane_PageCreateDigest.h"
#include "app/Corvane_PageSingleFile.h"
#include "app/Corvane_PageTestDigest.h"
#include "app/Corvane_ProgressFrame.h"
#include "app/Corvane_main.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace corva::test {

// The child of root with that name. A control that is missing ends the
// program: no step after it could mean anything.
template <typename T> T* Find(const QObject& root, const char* name)
{
    T* child = root.findChild<T*>(QLatin1String(name));
    if (child == nullptr) {
        std::fprintf(stderr, "no control named %s\n", name);
        std::abort();
    }
    return child;
}

struct TFormMainView {
    explicit TFormMainView(const TFormMain& window)
        : RzPageControl1(Find<QTabWidget>(window, "RzPageControl1"))
        , ButtonHelp(Find<QPushButton>(window, "ButtonHelp"))
        , ButtonSettings(Find<QPushButton>(window, "ButtonSettings"))
        , ButtonAbort(Find<QPushButton>(window, "ButtonAbort"))
        , ButtonGo(Find<QPushButton>(window, "ButtonGo"))
        , TabSheetSingleFile(Find<TPageSingleFile>(window, "TabSheetSingleFile"))
        , LabeledEditsfcFile(Find<QLineEdit>(window, "LabeledEditsfcFile"))
        , ButtonSFCbrowse(Find<QPushButton>(window, "ButtonSFCbrowse"))
        , FRsfcHashBoxMethods(Find<TFrameHashMethodBoxes>(window, "FRsfcHashBoxMethods"))
        , FRsfcProgress(Find<TFrameCvnProgress>(window, "FRsfcProgress"))
        , TabSheetCreateDigest(Find<TPageCreateDigest>(window, "TabSheetCreateDigest"))
        , CBCDDigestType(Find<QComboBox>(window, "CBCDDigestType"))
        , PageControlCD(Find<QTabWidget>(window, "PageControlCD"))
        , EditCDFolderPath(Find<QLineEdit>(window, "EditCDFolderPath"))
        , ButtonCDSelectFolder(Find<QPushButton>(window, "ButtonCDSelectFolder"))
        , CheckBoxCDRecurse(Find<QCheckBox>(window, "CheckBoxCDRecurse"))
        , CheckBoxCDFolderIncludeFullPath(Find<QCheckBox>(window, "CheckBoxCDFolderIncludeFullPath"))
        , CheckBoxCDOutput(Find<QCheckBox>(window, "CheckBoxCDOutput"))
        , EditCDFolderOutputFileName(Find<QLineEdit>(window, "EditCDFolderOutputFileName"))
        , ActionCDAutoName(Find<QAction>(window, "ActionCDAutoName"))
        , ActionCDBrowseForOutputFile(Find<QAction>(window, "ActionCDBrowseForOutputFile"))
        , LabelCDFolderOutputFileExists(Find<QLabel>(window, "LabelCDFolderOutputFileExists"))
        , FRcdProgress(Find<TFrameCvnProgress>(window, "FRcdProgress"))
        , TabSheetTestDigest(Find<TPageTestDigest>(window, "TabSheetTestDigest"))
        , LabeledEditTestDigestFile(Find<QLineEdit>(window, "LabeledEditTestDigestFile"))
        , ButtonTDDigestFile(Find<QPushButton>(window, "ButtonTDDigestFile"))
        , LabeledEditTDBaseFolder(Find<QLineEdit>(window, "LabeledEditTDBaseFolder"))
        , ButtonTDBaseFolder(Find<QPushButton>(window, "ButtonTDBaseFolder"))
        , CheckBoxTDVerbose(Find<QCheckBox>(window, "CheckBoxTDVerbose"))
        , FRtdProgress(Find<TFrameCvnProgress>(window, "FRtdProgress"))
        , TabSheetCreateApplet(Find<TPageCreateApplet>(window, "TabSheetCreateApplet"))
        , LabeledEditVLPath(Find<QLineEdit>(window, "LabeledEditVLPath"))
        , ButtonVLFolderBrowse(Find<QPushButton>(window, "ButtonVLFolderBrowse"))
        , CBVLMethod(Find<QComboBox>(window, "CBVLMethod"))
        , LabelVLFiles(Find<QLabel>(window, "LabelVLFiles"))
        , FRvlProgress(Find<TFrameCvnProgress>(window, "FRvlProgress"))
        , TabSheetBenchmark(Find<TPageBenchmark>(window, "TabSheetBenchmark"))
        , ComboBoxBenchmarkSize(Find<QComboBox>(window, "ComboBoxBenchmarkSize"))
        , ListViewBenchmark(Find<QTreeWidget>(window, "ListViewBenchmark"))
        , TabSheetAbout(Find<TPageAbout>(window, "TabSheetAbout"))
        , LabelAVersion(Find<QLabel>(window, "LabelAVersion"))
        , RzURLLabelAEULA(Find<QLabel>(window, "RzURLLabelAEULA"))
        , RzURLLabelA1(Find<QLabel>(window, "RzURLLabelA1"))
        , RzURLLabelA2(Find<QLabel>(window, "RzURLLabelA2"))
        , RzURLLabelA3(Find<QLabel>(window, "RzURLLabelA3"))
    {
    }

    QTabWidget* RzPageControl1;
    QPushButton* ButtonHelp;
    QPushButton* ButtonSettings;
    QPushButton* ButtonAbort;
    QPushButton* ButtonGo;

    TPageSingleFile* TabSheetSingleFile;
    QLineEdit* LabeledEditsfcFile;
    QPushButton* ButtonSFCbrowse;
    TFrameHashMethodBoxes* FRsfcHashBoxMethods;
    TFrameCvnProgress* FRsfcProgress;

    TPageCreateDigest* TabSheetCreateDigest;
    QComboBox* CBCDDigestType;
    QTabWidget* PageControlCD;
    QLineEdit* EditCDFolderPath;
    QPushButton* ButtonCDSelectFolder;
    QCheckBox* CheckBoxCDRecurse;
    QCheckBox* CheckBoxCDFolderIncludeFullPath;
    QCheckBox* CheckBoxCDOutput;
    QLineEdit* EditCDFolderOutputFileName;
    QAction* ActionCDAutoName;
    QAction* ActionCDBrowseForOutputFile;
    QLabel* LabelCDFolderOutputFileExists;
    TFrameCvnProgress* FRcdProgress;

    TPageTestDigest* TabSheetTestDigest;
    QLineEdit* LabeledEditTestDigestFile;
    QPushButton* ButtonTDDigestFile;
    QLineEdit* LabeledEditTDBaseFolder;
    QPushButton* ButtonTDBaseFolder;
    QCheckBox* CheckBoxTDVerbose;
    TFrameCvnProgress* FRtdProgress;

    TPageCreateApplet* TabSheetCreateApplet;
    QLineEdit* LabeledEditVLPath;
    QPushButton* ButtonVLFolderBrowse;
    QComboBox* CBVLMethod;
    QLabel* LabelVLFiles;
    TFrameCvnProgress* FRvlProgress;

    TPageBenchmark* TabSheetBenchmark;
    QComboBox* ComboBoxBenchmarkSize;
    QTreeWidget* ListViewBenchmark;

    TPageAbout* TabSheetAbout;
    QLabel* LabelAVersion;
    QLabel* RzURLLabelAEULA;
    QLabel* RzURLLabelA1;
    QLabel* RzURLLabelA2;
    QLabel* RzURLLabelA3;
};

} // namespace corva::test
