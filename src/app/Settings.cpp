/*
 * Keeps settings, control states and window places in a QSettings store, and runs the dialog that
 * edits the settings. The small readers at the top accept a value as a number or as text and fall
 * back to a default when it does not fit; LoadSettings, TPropertyStore and TFormState build on
 * them, each adding its own range checks. ShowSettings ties the dialog to the store: FillFrom,
 * Run, then ApplyTo and SaveSettings if the user accepted. Groups opened on the store are closed
 * again in the same method, since the caller goes on using it.
 */
#include "Settings.h"

#include "formats/DigestFormat.h"
#include "widgets/MessageLayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaProperty>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace corva {

namespace {

// The text forms a store may hand back. A string list counts as text because TextOf can join it
// again; a number kept as a number does not count.
bool IsText(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QStringList;
}

// An INI store hands back an unquoted text with commas as a list; the
// comma belongs to the text.
QString TextOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

// Converts either form to 32 bits and tells whether it fitted. " 12 " gives 12, while "12,5" and a
// missing value fail. After a failed text the result may hold 0, so callers must go by the return
// value.
bool ToInteger(const QVariant& value, std::int32_t& result)
{
    bool ok = false;
    if (IsText(value)) {
        result = TextOf(value).trimmed().toInt(&ok, 10);
        return ok;
    }
    const qlonglong number = value.toLongLong(&ok);
    // Checked in 64 bits before the cast: 2147483648 is refused here, where a bare cast would make
    // it -2147483648.
    if (!ok || number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    result = static_cast<std::int32_t>(number);
    return true;
}

// One row of the table below: the property name used in the store's keys, and the name to look up
// on the Qt control.
struct TPropertyName {
    const char* Stored;
    const char* Qt;
};

// The original controls' property names and the Qt properties that hold
// the same state.
constexpr TPropertyName kPropertyNames[] = {
    {"TabIndex", "currentIndex"},
    {"ItemIndex", "currentIndex"},
    {"Text", "text"},
    {"Checked", "checked"},
};

// A name without a row passes through unchanged, so a property called the same in the store and in
// Qt needs no entry. The comparison minds letter case.
QByteArray QtPropertyName(const QString& stored)
{
    for (const TPropertyName& name : kPropertyNames) {
        if (stored == QLatin1String(name.Stored)) {
            return QByteArray(name.Qt);
        }
    }
    return stored.toLatin1();
}

// Gives an invalid property when the control's class has none of that name, so callers have to
// test isValid before they use it.
QMetaProperty FindProperty(const QObject& control, const QString& property)
{
    const QMetaObject* meta = control.metaObject();
    const int index = meta->indexOfProperty(QtPropertyName(property).constData());
    return index >= 0 ? meta->property(index) : QMetaProperty();
}

// One runner shared by all settings dialogs, created at the first call. It starts empty, which Run
// takes as the sign to call exec.
TFormSettings::TRunner& Runner()
{
    static TFormSettings::TRunner runner;
    return runner;
}

} // namespace

// Opens the user's own settings: a registry key on Windows, an INI file elsewhere. The INI side
// hands numbers back as text, which is why the readers take both forms. The caller owns the store.
std::unique_ptr<QSettings> OpenSettingsStore()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Corvane"), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Corvane"));
#endif
}

// Qt may add the foundry in brackets when several offer the same family. "Sans [Maker]" has " ["
// at 4 and becomes "Sans"; a name made of the bracket part alone is kept, as cutting it would
// leave nothing.
QString FamilyWithoutFoundry(const QString& family)
{
    const qsizetype foundry = family.lastIndexOf(QStringLiteral(" ["));
    return foundry > 0 && family.endsWith(u']') ? family.left(foundry) : family;
}

// Takes the first candidate that is installed, else the system's fixed-width font. The font
// database needs a running QGuiApplication, so this default can't be worked out before the
// application object exists.
QString DefaultReportFontName()
{
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : {QStringLiteral("Consolas"), QStringLiteral("Courier New")}) {
        if (families.contains(candidate, Qt::CaseInsensitive)) {
            return candidate;
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

std::int32_t ReadStoreInteger(QSettings& store, const QString& name, std::int32_t defaultValue)
{
    std::int32_t result = defaultValue;
    // The default is named again instead of returning result, which a failed conversion may have
    // set to 0: with "abc" stored and a default of 8, this gives 8.
    return ToInteger(store.value(name), result) ? result : defaultValue;
}

// Keeps the form the value already has in the store: text stays text, and a number or a new name
// is written as a number. Other readers of the same key so find the type they are used to.
void WriteStoreInteger(QSettings& store, const QString& name, std::int32_t value)
{
    if (IsText(store.value(name))) {
        store.setValue(name, QString::number(value));
    } else {
        store.setValue(name, value);
    }
}

// Goes through the integer reader: any number but 0 is true, while a word such as "yes" is no
// number and gives the default.
bool ReadStoreBool(QSettings& store, const QString& name, bool defaultValue)
{
    return ReadStoreInteger(store, name, defaultValue ? 1 : 0) != 0;
}

void WriteStoreBool(QSettings& store, const QString& name, bool value)
{
    store.setValue(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ReadStoreString(QSettings& store, const QString& name, const QString& defaultValue)
{
    const QVariant value = store.value(name);
    // Tests for a missing value, not an empty one, so a text that was stored empty does not turn
    // back into the default.
    return value.isValid() ? TextOf(value) : defaultValue;
}

namespace {

template <typename T> QString KeyName(const TSettingKey<T>& key)
{
    return QString::fromLatin1(key.Name);
}

// Each kind of setting read and written in its store form, by its row of
// the settings table.
std::int32_t Read(QSettings& store, const TSettingKey<std::int32_t>& key)
{
    return ReadStoreInteger(store, KeyName(key), key.Default);
}

bool Read(QSettings& store, const TSettingKey<bool>& key)
{
    return ReadStoreBool(store, KeyName(key), key.Default);
}

QString Read(QSettings& store, const TSettingKey<const char*>& key)
{
    return ReadStoreString(store, KeyName(key), QString::fromLatin1(key.Default));
}

QString Read(QSettings& store, const TSettingKey<QString (*)()>& key)
{
    // The default is asked for only when the store has no value.
    const QVariant value = store.value(KeyName(key));
    return value.isValid() ? TextOf(value) : key.Default();
}

// A list of method names; a stored empty list stays empty.
hash::THashMethods Read(QSettings& store, const TSettingKey<hash::THashMethods>& key)
{
    const QString name = KeyName(key);
    return store.contains(name) ? hash::StrToHashMethods(TextOf(store.value(name)).toStdString()) : key.Default;
}

// The type of the key picks the overload at compile time, for writing as for reading, so a setting
// is stored in a form its own reader understands.
void Write(QSettings& store, const TSettingKey<std::int32_t>& key, std::int32_t value)
{
    WriteStoreInteger(store, KeyName(key), value);
}

void Write(QSettings& store, const TSettingKey<bool>& key, bool value)
{
    WriteStoreBool(store, KeyName(key), value);
}

void Write(QSettings& store, const TSettingKey<const char*>& key, const QString& value)
{
    store.setValue(KeyName(key), value);
}

void Write(QSettings& store, const TSettingKey<QString (*)()>& key, const QString& value)
{
    store.setValue(KeyName(key), value);
}

void Write(QSettings& store, const TSettingKey<hash::THashMethods>& key, hash::THashMethods value)
{
    store.setValue(KeyName(key), QString::fromStdString(hash::HashMethodsToStr(value)));
}

} // namespace

void LoadSettings(TSettings& settings, QSettings& store)
{
    const TSettingKeys& keys = SettingKeys;
    settings.ReportFontName = Read(store, keys.ReportFontName);
    settings.ReportFontSize = Read(store, keys.ReportFontSize);
    // Held to what the dialog can show: -3 becomes 0, the entry for the number of processor cores,
    // and a count above the limit becomes the limit.
    settings.ThreadCount = std::clamp(Read(store, keys.ThreadCount), 0, MaxThreadCount);
    settings.SingleThreadOnCD = Read(store, keys.SingleThreadOnCD);
    // An index outside the options gives the default rather than the nearest one, because a
    // neighbouring index is a different style and not a close value.
    const std::int32_t style = Read(store, keys.DigestStyle);
    settings.DigestStyle
        = style >= 0 && style < static_cast<int>(DigestOptions().size()) ? style : keys.DigestStyle.Default;
    settings.LastDigestFolder = Read(store, keys.LastDigestFolder);
    settings.SingleFileMethods = Read(store, keys.SingleFileMethods);
    // Not taken from the store, and SaveSettings does not write it, so the sort order starts from
    // its default at each load.
    settings.BenchmarkSortByTime = keys.BenchmarkSortByTime.Default;
    settings.AppletMethod = Read(store, keys.AppletMethod);
}

// Writes the fields that LoadSettings reads back. The active page is no part of TSettings and has
// its own function below.
void SaveSettings(const TSettings& settings, QSettings& store)
{
    const TSettingKeys& keys = SettingKeys;
    Write(store, keys.ReportFontName, settings.ReportFontName);
    Write(store, keys.ReportFontSize, settings.ReportFontSize);
    Write(store, keys.ThreadCount, settings.ThreadCount);
    Write(store, keys.SingleThreadOnCD, settings.SingleThreadOnCD);
    Write(store, keys.SingleFileMethods, settings.SingleFileMethods);
    Write(store, keys.DigestStyle, settings.DigestStyle);
    Write(store, keys.LastDigestFolder, settings.LastDigestFolder);
    Write(store, keys.AppletMethod, settings.AppletMethod);
    // Written out at once instead of waiting for QSettings to do it later.
    store.sync();
}

void WriteActivePageIndex(QSettings& store, int index)
{
    Write(store, SettingKeys.ActivePageIndex, index);
}

// ---------------------------------------------------------------------------

TPropertyStore::TPropertyStore(QString section)
    : FSection(std::move(section))
{
}

// The order of adding is the order of loading. A control whose change handler alters another must
// be added before that other one, or its handler overwrites the loaded value.
void TPropertyStore::Add(QObject* control, const TStoredProperty& key)
{
    FEntries.append({control, QString::fromLatin1(key.Name), QString::fromLatin1(key.Property)});
}

// Puts stored values back into the controls. A value that is missing, malformed or of the wrong
// kind is skipped, so that control keeps the state it was built with and the rest still load.
void TPropertyStore::Load(QSettings& store) const
{
    store.beginGroup(FSection);
    for (const TEntry& entry : FEntries) {
        QObject* control = entry.Control.data();
        if (control == nullptr) {
            continue;
        }
        const QMetaProperty property = FindProperty(*control, entry.Property);
        // The key keeps the stored property name while the lookup uses the Qt one: an entry
        // EditFile with Text is read from "EditFile.Text" and written to the property "text".
        const QVariant value = store.value(entry.Name + QLatin1Char('.') + entry.Property);
        if (!property.isValid() || !property.isWritable() || !value.isValid()) {
            continue;
        }
        // The control's property decides how the value is read, not the type found in the store,
        // so a value of another type cannot slip through by conversion.
        switch (property.typeId()) {
        case QMetaType::Int: {
            std::int32_t number = 0;
            // A list given an index past its end would show no choice at all.
            const auto* list = qobject_cast<const QComboBox*>(control);
            // For a combo box of 5 items 0 to 4 pass, while -1 and 5 are dropped. Other integer
            // properties, such as a tab index, are written as read.
            if (ToInteger(value, number) && (list == nullptr || (number >= 0 && number < list->count()))) {
                property.write(control, number);
            }
            break;
        }
        case QMetaType::Bool: {
            // Takes just the two words that Save writes, in any letter case. A number or another
            // word leaves the control alone.
            const QString text = IsText(value) ? TextOf(value) : QString();
            if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                property.write(control, true);
            } else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                property.write(control, false);
            }
            break;
        }
        case QMetaType::QString:
            if (IsText(value)) {
                property.write(control, TextOf(value));
            }
            break;
        default:
            break;
        }
    }
    store.endGroup();
}

// The mirror of Load, with the same keys and types. A control that is gone is passed over, which
// leaves its earlier stored value in place.
void TPropertyStore::Save(QSettings& store) const
{
    store.beginGroup(FSection);
    for (const TEntry& entry : FEntries) {
        const QObject* control = entry.Control.data();
        if (control == nullptr) {
            continue;
        }
        const QMetaProperty property = FindProperty(*control, entry.Property);
        if (!property.isValid()) {
            continue;
        }
        const QString name = entry.Name + QLatin1Char('.') + entry.Property;
        const QVariant value = property.read(control);
        switch (property.typeId()) {
        case QMetaType::Int:
            WriteStoreInteger(store, name, value.toInt());
            break;
        case QMetaType::Bool:
            // Words here, unlike the "1" and "0" of WriteStoreBool, because Load looks for these
            // words and would pass over a digit.
            store.setValue(name, value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        case QMetaType::QString:
            store.setValue(name, value.toString());
            break;
        default:
            break;
        }
    }
    store.endGroup();
}

QString MainPropertiesSection()
{
    return QStringLiteral("FormMain_Properties");
}

// ---------------------------------------------------------------------------

TFormState::TFormState(QString section, bool resizable)
    : FSection(std::move(section))
    , FResizable(resizable)
{
}

// Works out the place from the store first and touches the window only after the group is closed.
// Without a saved place it returns false and the window keeps its own.
bool TFormState::Load(QWidget& window, QSettings& store) const
{
    store.beginGroup(FSection);
    const bool saved = ReadStoreBool(store, QStringLiteral("Saved"), false);
    QRect place = window.geometry();
    bool maximized = false;
    if (saved) {
        maximized = ReadStoreBool(store, QStringLiteral("Maximized"), false);
        // Far beyond any desktop, yet far from overflowing the rectangle's
        // corners: a damaged value is only a window off screen, moved back.
        constexpr int kFar = 1 << 24;
        const int left = std::clamp(ReadStoreInteger(store, QStringLiteral("Left"), place.left()), -kFar, kFar);
        const int top = std::clamp(ReadStoreInteger(store, QStringLiteral("Top"), place.top()), -kFar, kFar);
        if (FResizable) {
            // Right and Bottom are one past the window, as Save writes them: Left 100 and Right
            // 740 give a width of 640. When one is missing, the default stands for the present
            // size.
            const int right = ReadStoreInteger(store, QStringLiteral("Right"), left + place.width());
            const int bottom = ReadStoreInteger(store, QStringLiteral("Bottom"), top + place.height());
            // Widened so that a damaged value cannot overflow.
            const qint64 width = qint64(right) - left;
            const qint64 height = qint64(bottom) - top;
            // An edge at or before its opposite gives no usable size, so the present one is kept
            // and just the position is restored.
            if (width > 0 && height > 0) {
                place.setSize(QSize(
                    int(std::min<qint64>(width, QWIDGETSIZE_MAX)), int(std::min<qint64>(height, QWIDGETSIZE_MAX))));
            }
        }
        place.moveTopLeft(QPoint(left, top));
        // Goes by the top left corner alone. If that is on no screen, for instance because a
        // monitor was unplugged, the window moves to the origin with its size kept.
        if (QGuiApplication::screenAt(place.topLeft()) == nullptr) {
            place.moveTopLeft(QPoint(0, 0));
        }
    }
    store.endGroup();
    if (!saved) {
        return false;
    }
    // The geometry comes before the maximized state, so that restoring the window later brings
    // back this place and size.
    window.setGeometry(place);
    if (maximized) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
    return true;
}

void TFormState::Save(const QWidget& window, QSettings& store) const
{
    // For a maximized window this is the place it would return to, not the full screen. It can be
    // empty, and then the present geometry stands in.
    QRect place = window.normalGeometry();
    if (place.isEmpty()) {
        place = window.geometry();
    }
    store.beginGroup(FSection);
    WriteStoreBool(store, QStringLiteral("Maximized"), window.isMaximized());
    WriteStoreInteger(store, QStringLiteral("Left"), place.left());
    WriteStoreInteger(store, QStringLiteral("Top"), place.top());
    if (FResizable) {
        // Left plus width, not QRect's right(), which is one less: for 100 and 640 that gives 739,
        // and the window would shrink by a pixel with each save and load.
        WriteStoreInteger(store, QStringLiteral("Right"), place.left() + place.width());
        WriteStoreInteger(store, QStringLiteral("Bottom"), place.top() + place.height());
    }
    // Load looks at this mark first and ignores the other values without it.
    WriteStoreBool(store, QStringLiteral("Saved"), true);
    store.endGroup();
    // Forces the write now, so that the status tested next tells of this save.
    store.sync();
    // A store that was malformed when read reports a format error for good;
    // only a failed write means the position was not saved.
    if (store.status() == QSettings::AccessError) {
        Messages().ShowMessage(QStringLiteral("Could not save the window position to:\r") + store.fileName());
    }
}

// Not resizable: its edges on the right and bottom are neither stored nor read, so the window
// keeps the size it was built with.
TFormState MainFormState()
{
    return TFormState(QStringLiteral("MainFormState"), false);
}

TFormState ReportFormState()
{
    return TFormState(QStringLiteral("ReportFormState"), true);
}

// ---------------------------------------------------------------------------

TFormSettings::TFormSettings(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSettings"));
    setWindowTitle(QStringLiteral("Corvane Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    UseSystemFont(this);

    GroupThreads = new QGroupBox(QStringLiteral("Threads"), this);
    GroupThreads->setObjectName(QStringLiteral("GroupThreads"));
    LabelThreads = new QLabel(QStringLiteral("Number of threads to use for computing checksums:"), GroupThreads);
    LabelThreads->setObjectName(QStringLiteral("LabelThreads"));
    ComboBoxThreads = new QComboBox(GroupThreads);
    ComboBoxThreads->setObjectName(QStringLiteral("ComboBoxThreads"));
    // The default takes index 0, which makes an index equal to its thread count: index 4 is the
    // entry "4". FillFrom and ApplyTo rely on this and convert nothing.
    ComboBoxThreads->addItem(QStringLiteral("Default (Number of processor cores)"));
    for (int count = 1; count <= MaxThreadCount; ++count) {
        ComboBoxThreads->addItem(QString::number(count));
    }
    CheckBoxSingleThreadOnCD = new QCheckBox(QStringLiteral("Use only one thread on written CD media"), GroupThreads);
    CheckBoxSingleThreadOnCD->setObjectName(QStringLiteral("CheckBoxSingleThreadOnCD"));
    auto* threads = new QVBoxLayout(GroupThreads);
    threads->addWidget(LabelThreads);
    threads->addWidget(ComboBoxThreads);
    threads->addWidget(CheckBoxSingleThreadOnCD);

    GroupReportFont = new QGroupBox(QStringLiteral("Report Form"), this);
    GroupReportFont->setObjectName(QStringLiteral("GroupReportFont"));
    LabelFontName = new QLabel(QStringLiteral("Font:"), GroupReportFont);
    LabelFontName->setObjectName(QStringLiteral("LabelFontName"));
    ComboBoxFontName = new QFontComboBox(GroupReportFont);
    ComboBoxFontName->setObjectName(QStringLiteral("ComboBoxFontName"));
    ComboBoxFontName->setCurrentFont(QFont(QStringLiteral("Consolas")));
    LabelFontSize = new QLabel(QStringLiteral("Size:"), GroupReportFont);
    LabelFontSize->setObjectName(QStringLiteral("LabelFontSize"));
    SpinBoxFontSize = new QSpinBox(GroupReportFont);
    SpinBoxFontSize->setObjectName(QStringLiteral("SpinBoxFontSize"));
    SpinBoxFontSize->setRange(4, 20);
    SpinBoxFontSize->setValue(8);
    auto* report = new QGridLayout(GroupReportFont);
    report->addWidget(LabelFontName, 0, 0);
    report->addWidget(ComboBoxFontName, 0, 1);
    report->addWidget(LabelFontSize, 1, 0);
    report->addWidget(SpinBoxFontSize, 1, 1, Qt::AlignLeft);
    report->setColumnStretch(1, 1);

    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    // A focused auto-default button would answer the Enter key itself. With this off for Help and
    // Cancel, Enter goes to OK.
    ButtonHelp->setAutoDefault(false);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setAutoDefault(false);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupThreads);
    layout->addWidget(GroupReportFont);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // A dialog border: the size is fixed, never smaller than the contents.
    setFixedSize(sizeHint().expandedTo(QSize(339, 251)));

    ConnectEvents();
}

void TFormSettings::ConnectEvents()
{
    // OK just closes the dialog as accepted; the settings change afterwards, in ShowSettings.
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormSettings::ButtonHelpClick);
}

void TFormSettings::ButtonHelpClick()
{
    if (FOnHelp) {
        FOnHelp(QStringLiteral("Settings"));
    }
}

// Replaces exec for the settings dialogs run after it, with the runner's return value taken as the
// dialog's result. An empty runner brings exec back.
void TFormSettings::SetRunner(TRunner runner)
{
    Runner() = std::move(runner);
}

void TFormSettings::FillFrom(const TSettings& settings)
{
    // A count outside the list leaves no selection.
    const bool listed = settings.ThreadCount >= 0 && settings.ThreadCount < ComboBoxThreads->count();
    ComboBoxThreads->setCurrentIndex(listed ? settings.ThreadCount : -1);
    CheckBoxSingleThreadOnCD->setChecked(settings.SingleThreadOnCD);
    ComboBoxFontName->setCurrentFont(QFont(settings.ReportFontName));
    // The spin box holds the value to its range of 4 to 20, so a stored size of 50 shows as 20 and
    // is saved as 20 if the user accepts.
    SpinBoxFontSize->setValue(settings.ReportFontSize);
}

// Changes only the fields this dialog shows; the others keep what the caller had in them.
void TFormSettings::ApplyTo(TSettings& settings) const
{
    const int index = ComboBoxThreads->currentIndex();
    // With nothing selected the old count stays, never -1.
    settings.ThreadCount = index >= 0 ? index : std::clamp(settings.ThreadCount, 0, MaxThreadCount);
    settings.SingleThreadOnCD = CheckBoxSingleThreadOnCD->isChecked();
    // The name is stored without a foundry part, and an empty family leaves the old name in place.
    const QString family = FamilyWithoutFoundry(ComboBoxFontName->currentFont().family());
    if (!family.isEmpty()) {
        settings.ReportFontName = family;
    }
    settings.ReportFontSize = SpinBoxFontSize->value();
}

int TFormSettings::Run()
{
    if (Runner()) {
        const int result = Runner()(*this);
        // Recorded so that result() agrees with the return value, as it does after exec.
        setResult(result);
        return result;
    }
    return exec();
}

// When the dialog is not accepted, neither the settings nor the store is touched. ApplyTo goes
// before SaveSettings, which writes the whole set from the updated fields.
bool ShowSettings(TFormSettings& form, TSettings& settings, QSettings& store)
{
    form.FillFrom(settings);
    if (form.Run() != QDialog::Accepted) {
        return false;
    }
    form.ApplyTo(settings);
    SaveSettings(settings, store);
    return true;
}

// Makes a dialog for this one call and leaves the work to the overload above, which also takes a
// form the caller has set up.
bool ShowSettings(TSettings& settings, QSettings& store, QWidget* parent)
{
    TFormSettings form(parent);
    return ShowSettings(form, settings, store);
}

} // namespace corva
