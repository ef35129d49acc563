// The user's settings between runs: the settings record and its store, the
// persisted control properties, the window positions and the settings dialog.
#pragma once

#include "hash/HashMethods.h"
#include "pipeline/WorkerPool.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSettings;
class QSpinBox;
class QWidget;

namespace corva {

// Upper limit of a stored thread count, the one every front end keeps; a
// damaged store must not start thousands of workers.
inline constexpr int MaxThreadCount = MaxWorkerCount;

// "Consolas" when installed, else "Courier New", else the system's
// fixed-pitch family.
QString DefaultReportFontName();
// The font list names a family that several foundries make "Family [Foundry]";
// the setting keeps the family alone.
QString FamilyWithoutFoundry(const QString& family);

// A setting's value name in the store and its value before anything is
// stored.
template <typename T> struct TSettingKey {
    const char* Name; // nullptr: kept for the session only, never stored
    T Default;
};

// Every setting, once: the record starts with these defaults, and the
// loader falls back on them for a value that is missing or damaged.
struct TSettingKeys {
    // The default depends on the fonts installed, so it is asked for.
    TSettingKey<QString (*)()> ReportFontName{"ReportFontName", &DefaultReportFontName};
    TSettingKey<std::int32_t> ReportFontSize{"ReportFontSize", 8};
    TSettingKey<std::int32_t> ThreadCount{"ThreadCount", 0}; // 0 = one worker per processor core
    TSettingKey<bool> SingleThreadOnCD{"SingleThreadOnCD", true};
    TSettingKey<hash::THashMethods> SingleFileMethods{"SFCHashMethods", hash::AllHashMethods};
    TSettingKey<const char*> LastDigestFolder{"CDLastFolderSelected", ""};
    TSettingKey<std::int32_t> DigestStyle{"CDDigestStyle", 0};
    // Each start sorts the benchmark fastest first.
    TSettingKey<bool> BenchmarkSortByTime{nullptr, true};
    // A method's ordinal (ordinals never change); 4 is MD5.
    TSettingKey<std::int32_t> AppletMethod{"VLMethodNum", static_cast<std::int32_t>(hash::THashMethod::MD5)};
    // The visible page at close, outside the record; nothing reads it back.
    TSettingKey<std::int32_t> ActivePageIndex{"ActivePageIndex", 0};
};
inline constexpr TSettingKeys SettingKeys{};

struct TSettings {
    QString ReportFontName = SettingKeys.ReportFontName.Default();
    std::int32_t ReportFontSize = SettingKeys.ReportFontSize.Default;
    std::int32_t ThreadCount = SettingKeys.ThreadCount.Default;
    bool SingleThreadOnCD = SettingKeys.SingleThreadOnCD.Default;
    hash::THashMethods SingleFileMethods = SettingKeys.SingleFileMethods.Default;
    QString LastDigestFolder = QString::fromLatin1(SettingKeys.LastDigestFolder.Default);
    std::int32_t DigestStyle = SettingKeys.DigestStyle.Default;
    bool BenchmarkSortByTime = SettingKeys.BenchmarkSortByTime.Default;
    std::int32_t AppletMethod = SettingKeys.AppletMethod.Default;
};

// The per-user store: the registry key HKCU\Software\Corvane on Windows,
// the INI file of organisation and application "Corvane" elsewhere.
std::unique_ptr<QSettings> OpenSettingsStore();

void LoadSettings(TSettings& settings, QSettings& store);
// Writes every stored field and flushes the store.
void SaveSettings(const TSettings& settings, QSettings& store);

// The tab index of the visible page at close; nothing reads it back.
void WriteActivePageIndex(QSettings& store, int index);

// Typed access with the store's value forms. An integer that already exists
// as text stays text; a text that is no decimal integer reads as the default.
std::int32_t ReadStoreInteger(QSettings& store, const QString& name, std::int32_t defaultValue);
void WriteStoreInteger(QSettings& store, const QString& name, std::int32_t value);
bool ReadStoreBool(QSettings& store, const QString& name, bool defaultValue);
void WriteStoreBool(QSettings& store, const QString& name, bool value);
QString ReadStoreString(QSettings& store, const QString& name, const QString& defaultValue);

// A control property kept between runs: one value "<Name>.<Property>" in a
// subgroup of the store. The name is the store's own, fixed by the values
// users already have; the control in the code may be named anything.
// Property names are those of the original controls (TabIndex, Text,
// Checked, ItemIndex); any other name is taken as a Qt property name.
struct TStoredProperty {
    const char* Name;
    const char* Property;
};

// Every control property kept between runs, once.
struct TStoredPropertyKeys {
    TStoredProperty VisiblePage{"RzPageControl1", "TabIndex"};
    TStoredProperty SingleFilePath{"LabeledEditsfcFile", "Text"};
    TStoredProperty CreateFolder{"EditCDFolderPath", "Text"};
    TStoredProperty CreateInnerPage{"PageControlCD", "TabIndex"};
    TStoredProperty CreateFullPaths{"CheckBoxCDFolderIncludeFullPath", "Checked"};
    TStoredProperty CreateToFile{"CheckBoxCDOutput", "Checked"};
    TStoredProperty CreateAutoName{"ActionCDAutoName", "Checked"};
    TStoredProperty CreateOutputName{"EditCDFolderOutputFileName", "Text"};
    TStoredProperty TestDigestFile{"LabeledEditTestDigestFile", "Text"};
    TStoredProperty TestVerbose{"CheckBoxTDVerbose", "Checked"};
    TStoredProperty TestBaseFolder{"LabeledEditTDBaseFolder", "Text"};
    TStoredProperty BenchmarkSize{"ComboBoxBenchmarkSize", "ItemIndex"};
    TStoredProperty CreateRecurse{"CheckBoxCDRecurse", "Checked"};
    TStoredProperty AppletFolder{"LabeledEditVLPath", "Text"};
};
inline constexpr TStoredPropertyKeys StoredProperties{};

// The properties of controls, each under its stored name. Integers are
// stored as integers, Booleans as "True" or "False", texts as text. A
// missing value or one of the wrong kind leaves the control as it is.
class TPropertyStore {
public:
    explicit TPropertyStore(QString section);

    void Add(QObject* control, const TStoredProperty& key);
    void Load(QSettings& store) const;
    void Save(QSettings& store) const;

    const QString& Section() const { return FSection; }

private:
    struct TEntry {
        QPointer<QObject> Control;
        QString Name;
        QString Property;
    };
    QString FSection;
    QList<TEntry> FEntries;
};

// The subgroup of the main window's properties.
QString MainPropertiesSection();

// A window's normal position in a subgroup of the store: "Maximized",
// "Left", "Top", "Saved", and for resizable windows "Right" and "Bottom".
class TFormState {
public:
    TFormState(QString section, bool resizable);

    // Before the window is shown. Returns false (window untouched) unless a
    // saved state exists; then the caller skips its own centring.
    bool Load(QWidget& window, QSettings& store) const;
    // When the window closes. A store that cannot be written is reported.
    void Save(const QWidget& window, QSettings& store) const;

    const QString& Section() const { return FSection; }

private:
    QString FSection;
    bool FResizable;
};

TFormState MainFormState(); // fixed size
TFormState ReportFormState(); // resizable

class TFormSettings final : public QDialog {
    Q_OBJECT
public:
    using THelpHandler = std::function<void(const QString& topic)>;
    // Stands in for exec() in tests; returns the dialog's result.
    using TRunner = std::function<int(TFormSettings& form)>;

    explicit TFormSettings(QWidget* parent = nullptr);

    void SetHelpHandler(THelpHandler handler) { FOnHelp = std::move(handler); }
    static void SetRunner(TRunner runner);

    void FillFrom(const TSettings& settings);
    void ApplyTo(TSettings& settings) const;
    int Run();

private:
    QGroupBox* GroupThreads = nullptr;
    QLabel* LabelThreads = nullptr;
    QComboBox* ComboBoxThreads = nullptr;
    QCheckBox* CheckBoxSingleThreadOnCD = nullptr;
    QGroupBox* GroupReportFont = nullptr;
    QLabel* LabelFontName = nullptr;
    QFontComboBox* ComboBoxFontName = nullptr;
    QLabel* LabelFontSize = nullptr;
    QSpinBox* SpinBoxFontSize = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonOK = nullptr;

    void ConnectEvents();
    void ButtonHelpClick();

    THelpHandler FOnHelp;
};

// Fills the dialog, runs it modally and, on OK only, copies the choices
// back and saves at once. Returns whether OK was chosen.
bool ShowSettings(TFormSettings& form, TSettings& settings, QSettings& store);
bool ShowSettings(TSettings& settings, QSettings& store, QWidget* parent);

} // namespace corva
