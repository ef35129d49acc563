/*
 * Tests the settings record, the stored control properties, the window placement and the settings
 * dialog against a real INI file in a temporary directory. Values usually go out through one
 * QSettings object and come back through another on the same path; where the written form matters,
 * the test writes the file's bytes itself. ShowSettings is tested with a runner in place of the
 * user: a function that works the controls and returns the dialog's result. That runner is static,
 * so cleanup() has to clear it, while the directory is new for each test row.
 */
#include "app/Settings.h"
#include "support/FindControl.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace corva;
using corva::hash::AllHashMethods;
using corva::hash::MethodBit;
using corva::hash::THashMethod;
using corva::hash::THashMethods;

// Lets the type be a column of test data, since addColumn and QFETCH handle values by their meta
// type.
Q_DECLARE_METATYPE(corva::hash::THashMethods)

class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Owns the directory and removes it with its files when reset, so StorePath() may be used only
    // between init() and cleanup().
    std::unique_ptr<QTemporaryDir> FDir;

    QString StorePath() const { return FDir->filePath(QStringLiteral("Corvane.ini")); }
    // Each call opens another QSettings on the same file. Passed as *OpenStore(), the object lives
    // until the end of that statement, and its destructor then writes out any unsaved values.
    std::unique_ptr<QSettings> OpenStore() const
    {
        return std::make_unique<QSettings>(StorePath(), QSettings::IniFormat);
    }
    // An INI file as a user or an older version may have left it.
    void WriteStoreFile(const QByteArray& text) const
    {
        QFile file(StorePath());
        // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
        // runs on. The file is closed on leaving the helper, so the bytes are on disk before the
        // caller opens a store.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private Q_SLOTS:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
    }
    void cleanup()
    {
        // The runners set below capture local variables of their test by reference. One left in
        // place would refer to variables that are gone. This also runs after a test that failed
        // halfway.
        TFormSettings::SetRunner(nullptr);
        FDir.reset();
    }

    void FirstStartGivesDefaults()
    {
        auto store = OpenStore();
        TSettings settings;
        // Values other than the defaults show that loading from an empty store overwrites the
        // record: 9 must become 0 and false must become true.
        settings.ThreadCount = 9;
        settings.BenchmarkSortByTime = false;
        LoadSettings(settings, *store);

        // Works out the expected font on the machine at hand: Consolas if installed, else Courier
        // New, else the system's fixed-width font. Letter case is ignored in the search, but the
        // name is expected in the spelling given here.
        const QStringList families = QFontDatabase::families();
        const QString font = families.contains(QStringLiteral("Consolas"), Qt::CaseInsensitive)
            ? QStringLiteral("Consolas")
            : families.contains(QStringLiteral("Courier New"), Qt::CaseInsensitive)
            ? QStringLiteral("Courier New")
            : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        QCOMPARE(settings.ReportFontName, font);
        QVERIFY(!settings.ReportFontName.isEmpty());
        QCOMPARE(settings.ReportFontSize, 8);
        QCOMPARE(settings.ThreadCount, 0);
        QCOMPARE(settings.SingleThreadOnCD, true);
        QCOMPARE(settings.SingleFileMethods, AllHashMethods);
        QCOMPARE(settings.LastDigestFolder, QString());
        QCOMPARE(settings.DigestStyle, 0);
        QCOMPARE(settings.BenchmarkSortByTime, true);
        QCOMPARE(settings.AppletMethod, 4);
        // Loading alone must not create the file.
        QVERIFY(!QFile::exists(StorePath()));
    }

    // A record that was never loaded holds what a first start loads.
    void FreshRecordIsAFirstStart()
    {
        const TSettings fresh;
        TSettings loaded;
        // Each field gets a value other than its default, so one that LoadSettings failed to set
        // would differ from the fresh record.
        loaded.ReportFontName = QStringLiteral("Other");
        loaded.ReportFontSize = 19;
        loaded.ThreadCount = 5;
        loaded.SingleThreadOnCD = false;
        loaded.SingleFileMethods = MethodBit(THashMethod::MD2);
        loaded.LastDigestFolder = QStringLiteral("/elsewhere");
        loaded.DigestStyle = 2;
        loaded.BenchmarkSortByTime = false;
        loaded.AppletMethod = 0;
        LoadSettings(loaded, *OpenStore());
        QCOMPARE(fresh.ReportFontName, loaded.ReportFontName);
        QCOMPARE(fresh.ReportFontSize, loaded.ReportFontSize);
        QCOMPARE(fresh.ThreadCount, loaded.ThreadCount);
        QCOMPARE(fresh.SingleThreadOnCD, loaded.SingleThreadOnCD);
        QCOMPARE(fresh.SingleFileMethods, loaded.SingleFileMethods);
        QCOMPARE(fresh.LastDigestFolder, loaded.LastDigestFolder);
        QCOMPARE(fresh.DigestStyle, loaded.DigestStyle);
        QCOMPARE(fresh.BenchmarkSortByTime, loaded.BenchmarkSortByTime);
        QCOMPARE(fresh.AppletMethod, loaded.AppletMethod);
    }

    void SaveAndLoadRoundTrip()
    {
        TSettings saved;
        // In an INI file a bare comma separates list items. This name and the folder below, which
        // also has an equals sign, must come back as whole strings.
        saved.ReportFontName = QStringLiteral("Mono, Bold");
        saved.ReportFontSize = 13;
        saved.ThreadCount = 7;
        saved.SingleThreadOnCD = false;
        saved.SingleFileMethods = MethodBit(THashMethod::ADLER32) | MethodBit(THashMethod::GOST);
        saved.LastDigestFolder = QStringLiteral("/data/a,b = c");
        saved.DigestStyle = 3;
        // This field is not stored. The eight keys below cover the other eight fields, and the
        // loaded record has its default, true, again although false was saved.
        saved.BenchmarkSortByTime = false;
        saved.AppletMethod = 11;
        SaveSettings(saved, *OpenStore());

        // Listed in sorted order, because the keys read back are sorted before the comparison.
        // Some keys are named differently from their fields, such as CDDigestStyle for
        // DigestStyle, so renaming a field must not change its key.
        const QStringList expectedKeys = {QStringLiteral("CDDigestStyle"), QStringLiteral("CDLastFolderSelected"),
            QStringLiteral("ReportFontName"), QStringLiteral("ReportFontSize"), QStringLiteral("SFCHashMethods"),
            QStringLiteral("SingleThreadOnCD"), QStringLiteral("ThreadCount"), QStringLiteral("VLMethodNum")};
        auto store = OpenStore();
        QStringList keys = store->allKeys();
        keys.sort();
        QCOMPARE(keys, expectedKeys);
        // Methods are stored by name in one comma-separated string, and booleans as 0 or 1 rather
        // than false or true.
        QCOMPARE(store->value(QStringLiteral("SFCHashMethods")).toString(), QStringLiteral("ADLER32,GOST"));
        QCOMPARE(store->value(QStringLiteral("SingleThreadOnCD")).toString(), QStringLiteral("0"));

        TSettings loaded;
        LoadSettings(loaded, *store);
        QCOMPARE(loaded.ReportFontName, saved.ReportFontName);
        QCOMPARE(loaded.ReportFontSize, 13);
        QCOMPARE(loaded.ThreadCount, 7);
        QCOMPARE(loaded.SingleThreadOnCD, false);
        QCOMPARE(loaded.SingleFileMethods, saved.SingleFileMethods);
        QCOMPARE(loaded.LastDigestFolder, saved.LastDigestFolder);
        QCOMPARE(loaded.DigestStyle, 3);
        QCOMPARE(loaded.BenchmarkSortByTime, true);
        QCOMPARE(loaded.AppletMethod, 11);
    }

    void IntegerAndBooleanForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");

        const QString size = QStringLiteral("ReportFontSize");
        const QString onCD = QStringLiteral("SingleThreadOnCD");
        QTest::newRow("number") << size << QVariant(12) << 12;
        QTest::newRow("decimal text") << size << QVariant(QStringLiteral("12")) << 12;
        // A font size is not limited on loading, so -5 passes through. The range of 4 to 20
        // belongs to the dialog's spin box.
        QTest::newRow("negative text") << size << QVariant(QStringLiteral("-5")) << -5;
        QTest::newRow("non-numeric text") << size << QVariant(QStringLiteral("big")) << 8;
        // Only decimal text counts. Guessing the base from the prefix would give 16 instead of the
        // default, 8.
        QTest::newRow("hexadecimal text") << size << QVariant(QStringLiteral("0x10")) << 8;
        QTest::newRow("empty text") << size << QVariant(QString()) << 8;
        QTest::newRow("text beyond 32 bits") << size << QVariant(QStringLiteral("4294967304")) << 8;
        QTest::newRow("bool 0") << onCD << QVariant(QStringLiteral("0")) << 0;
        QTest::newRow("bool 1") << onCD << QVariant(QStringLiteral("1")) << 1;
        // Any integer other than 0 means true.
        QTest::newRow("bool other integer") << onCD << QVariant(QStringLiteral("-2")) << 1;
        QTest::newRow("bool number 0") << onCD << QVariant(0) << 0;
        // Text that is no number gives the default, true; the word "no" is not understood as
        // false.
        QTest::newRow("bool not a number") << onCD << QVariant(QStringLiteral("no")) << 1;
    }
    void IntegerAndBooleanForms()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        auto store = OpenStore();
        // Stored and loaded through the same object, so a number is still a number when
        // LoadSettings sees it. Read back from a file it would be text.
        store->setValue(name, stored);
        TSettings settings;
        LoadSettings(settings, *store);
        // The bool becomes 0 or 1, so one int column serves both settings.
        const int actual
            = name == QLatin1String("ReportFontSize") ? settings.ReportFontSize : int(settings.SingleThreadOnCD);
        QCOMPARE(actual, expected);
    }

    void IntegerStaysTextWhenStoredAsText()
    {
        auto store = OpenStore();
        // A key that already holds text keeps that kind when saved: "7" is replaced by the text
        // "3", not by the number 3. The types can be told apart only because the values are read
        // from the object that is still open.
        store->setValue(QStringLiteral("ThreadCount"), QStringLiteral("7"));
        TSettings settings;
        settings.ThreadCount = 3;
        settings.SingleThreadOnCD = true;
        SaveSettings(settings, *store);

        const QVariant asText = store->value(QStringLiteral("ThreadCount"));
        QCOMPARE(asText.typeId(), int(QMetaType::QString));
        QCOMPARE(asText.toString(), QStringLiteral("3"));
        // This key did not exist before, so it is written as a number.
        QCOMPARE(store->value(QStringLiteral("ReportFontSize")).typeId(), int(QMetaType::Int));
        // The boolean was not there either, but it is written as text in any case.
        QCOMPARE(store->value(QStringLiteral("SingleThreadOnCD")).typeId(), int(QMetaType::QString));
        QCOMPARE(store->value(QStringLiteral("SingleThreadOnCD")).toString(), QStringLiteral("1"));
    }

    void HashMethodsValue_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<THashMethods>("expected");

        const THashMethods md5sha1 = MethodBit(THashMethod::MD5) | MethodBit(THashMethod::SHA1);
        QTest::newRow("quoted list") << QByteArray("SFCHashMethods=\"MD5,SHA1\"\n") << md5sha1;
        // QSettings reads an unquoted value with commas as a list of strings and a quoted one as a
        // single string. Both must give the same methods.
        QTest::newRow("bare list") << QByteArray("SFCHashMethods=MD5,SHA1\n") << md5sha1;
        // Neither the unknown name nor the empty entry between the two commas spoils the names
        // around it.
        QTest::newRow("unknown names skipped") << QByteArray("SFCHashMethods=\"MD5,FOO,,SHA1\"\n") << md5sha1;
        QTest::newRow("names are case-sensitive") << QByteArray("SFCHashMethods=md5\n") << THashMethods(0);
        // An empty value means that no method is chosen, while a missing key, as in the next row,
        // means the default of all methods. Treating the two alike would bring back every method
        // for a user who had cleared them.
        QTest::newRow("present but empty") << QByteArray("SFCHashMethods=\n") << THashMethods(0);
        QTest::newRow("missing") << QByteArray("VLMethodNum=2\n") << AllHashMethods;
    }
    void HashMethodsValue()
    {
        QFETCH(QByteArray, file);
        QFETCH(THashMethods, expected);
        // QSettings keeps keys that belong to no group in the section named General.
        WriteStoreFile("[General]\n" + file);
        TSettings settings;
        LoadSettings(settings, *OpenStore());
        QCOMPARE(settings.SingleFileMethods, expected);
    }

    // The accepted range is 0 to 16, where 0 stands for the number of processor cores, as the
    // first item in the dialog says. Values outside go to the nearer end: 17 and 5000 become 16,
    // and -3 becomes 0.
    void ThreadCountClamped_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("far too many") << QByteArray("5000") << 16;
        QTest::newRow("one too many") << QByteArray("17") << 16;
        QTest::newRow("most") << QByteArray("16") << 16;
        QTest::newRow("negative") << QByteArray("-3") << 0;
    }
    void ThreadCountClamped()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        WriteStoreFile("[General]\nThreadCount=" + stored + "\n");
        TSettings settings;
        LoadSettings(settings, *OpenStore());
        QCOMPARE(settings.ThreadCount, expected);
    }

    void ActivePageIndexWritten()
    {
        // The first store is destroyed at the end of this statement, so the next line reads
        // through another object. SaveSettings does not write this key.
        WriteActivePageIndex(*OpenStore(), 3);
        QCOMPARE(OpenStore()->value(QStringLiteral("ActivePageIndex")).toInt(), 3);
    }

    void PropertyStoreRoundTrip()
    {
        // The controls' own names play no part: each is stored under its key.
        QTabWidget pages;
        pages.setObjectName(QStringLiteral("pages"));
        for (int i = 0; i < 4; ++i) {
            pages.addTab(new QWidget, QString::number(i));
        }
        QLineEdit edit;
        QCheckBox check;
        QAction action(nullptr);
        action.setCheckable(true);
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});

        // The store works on the controls through these pointers, so they must outlive it.
        // Declared after them, it is destroyed first.
        TPropertyStore properties(MainPropertiesSection());
        properties.Add(&pages, StoredProperties.VisiblePage);
        properties.Add(&edit, StoredProperties.CreateFolder);
        properties.Add(&check, StoredProperties.TestVerbose);
        properties.Add(&action, StoredProperties.CreateAutoName);
        properties.Add(&combo, StoredProperties.BenchmarkSize);

        // The values are set after Add(), so the checks below also show that a control's state is
        // read when Save() runs, not when it is registered.
        pages.setCurrentIndex(2);
        edit.setText(QStringLiteral("/home/u/a, b"));
        check.setChecked(true);
        action.setChecked(false);
        combo.setCurrentIndex(1);
        properties.Save(*OpenStore());

        auto store = OpenStore();
        store->beginGroup(QStringLiteral("FormMain_Properties"));
        // Whatever the kind of control, its value is stored as text. Check states are True or
        // False here, unlike the 0 and 1 of the settings record.
        QCOMPARE(store->value(QStringLiteral("RzPageControl1.TabIndex")).toString(), QStringLiteral("2"));
        QCOMPARE(store->value(QStringLiteral("EditCDFolderPath.Text")).toString(), QStringLiteral("/home/u/a, b"));
        QCOMPARE(store->value(QStringLiteral("CheckBoxTDVerbose.Checked")).toString(), QStringLiteral("True"));
        QCOMPARE(store->value(QStringLiteral("ActionCDAutoName.Checked")).toString(), QStringLiteral("False"));
        QCOMPARE(store->value(QStringLiteral("ComboBoxBenchmarkSize.ItemIndex")).toString(), QStringLiteral("1"));
        QCOMPARE(store->allKeys().size(), 5);
        // An open group is put in front of each key used afterwards, so Load() would look in the
        // wrong place if this one were not closed.
        store->endGroup();

        // Moves all five controls away from what was saved, so that only loading can bring the
        // values back.
        pages.setCurrentIndex(0);
        edit.clear();
        check.setChecked(false);
        action.setChecked(true);
        combo.setCurrentIndex(2);
        properties.Load(*store);
        QCOMPARE(pages.currentIndex(), 2);
        QCOMPARE(edit.text(), QStringLiteral("/home/u/a, b"));
        QCOMPARE(check.isChecked(), true);
        QCOMPARE(action.isChecked(), false);
        QCOMPARE(combo.currentIndex(), 1);
    }

    void PropertyStoreLeavesControlsAlone_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("missing values") << QByteArray("[FormMain_Properties]\nOther.Text=x\n");
        // Neither value has the form that Save() writes: "two" is no index, and "1" is neither
        // True nor False. Taking the latter for False would clear the box, which starts out
        // checked.
        QTest::newRow("wrong kinds") << QByteArray("[FormMain_Properties]\nRzPageControl1.TabIndex=two\n"
                                                   "CheckBoxTDVerbose.Checked=1\n");
    }
    void PropertyStoreLeavesControlsAlone()
    {
        QFETCH(QByteArray, file);
        WriteStoreFile(file);
        QTabWidget pages;
        pages.addTab(new QWidget, QStringLiteral("0"));
        pages.addTab(new QWidget, QStringLiteral("1"));
        // Page 1 rather than page 0, so that falling back to the first page would be noticed.
        pages.setCurrentIndex(1);
        QCheckBox check;
        check.setChecked(true);
        QLineEdit edit(QStringLiteral("kept"));

        TPropertyStore properties(MainPropertiesSection());
        properties.Add(&pages, StoredProperties.VisiblePage);
        properties.Add(&check, StoredProperties.TestVerbose);
        properties.Add(&edit, StoredProperties.AppletFolder);
        properties.Load(*OpenStore());
        QCOMPARE(pages.currentIndex(), 1);
        QCOMPARE(check.isChecked(), true);
        QCOMPARE(edit.text(), QStringLiteral("kept"));
    }

    void FormStateValues_data()
    {
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QString>("section");
        QTest::newRow("main window") << false << QStringLiteral("MainFormState");
        QTest::newRow("report window") << true << QStringLiteral("ReportFormState");
    }
    void FormStateValues()
    {
        QFETCH(bool, resizable);
        QFETCH(QString, section);
        const TFormState state = resizable ? ReportFormState() : MainFormState();
        QCOMPARE(state.Section(), section);

        QWidget window;
        window.setGeometry(40, 30, 300, 200);
        state.Save(window, *OpenStore());

        auto store = OpenStore();
        store->beginGroup(section);
        // The main window stores only its top left corner. The report window can be resized, so it
        // stores the opposite edges too.
        QStringList expected
            = {QStringLiteral("Left"), QStringLiteral("Maximized"), QStringLiteral("Saved"), QStringLiteral("Top")};
        if (resizable) {
            expected << QStringLiteral("Bottom") << QStringLiteral("Right");
        }
        // Bottom and Right were appended at the end, and the keys read back are sorted.
        expected.sort();
        QStringList keys = store->allKeys();
        keys.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(store->value(QStringLiteral("Saved")).toString(), QStringLiteral("1"));
        QCOMPARE(store->value(QStringLiteral("Maximized")).toString(), QStringLiteral("0"));
        store->endGroup();

        // Starts at another place and with another size than the saved window, so the checks show
        // which of them Load() changes.
        QWidget restored;
        restored.setGeometry(5, 5, 120, 90);
        QVERIFY(state.Load(restored, *store));
        QCOMPARE(restored.geometry().topLeft(), QPoint(40, 30));
        // With its edges stored, the report window returns to 300 by 200. The main window moves to
        // the saved corner but stays 120 by 90.
        QCOMPARE(restored.geometry().size(), resizable ? QSize(300, 200) : QSize(120, 90));
    }

    void FormStateRestore_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<bool>("maximized");
        // A stored place counts only along with Saved=1. Without it, or with 0, Load() returns
        // false and the window stays at 5, 5.
        QTest::newRow("never saved") << QByteArray("Left=50\nTop=60\n") << false << QPoint(5, 5) << false;
        QTest::newRow("saved false") << QByteArray("Left=50\nTop=60\nSaved=0\n") << false << QPoint(5, 5) << false;
        QTest::newRow("stored place") << QByteArray("Left=50\nTop=60\nSaved=1\nMaximized=0\n") << true << QPoint(50, 60)
                                      << false;
        // A corner outside the screens still counts as restored, but the window is brought to 0, 0
        // where the user can reach it. The row also leaves out Maximized, which then means not
        // maximized.
        QTest::newRow("corner on no screen")
            << QByteArray("Left=-30000\nTop=-30000\nSaved=1\n") << true << QPoint(0, 0) << false;
        // The corner is restored as well as the maximized state, so the window has its ordinary
        // place to go back to.
        QTest::newRow("maximized") << QByteArray("Left=50\nTop=60\nSaved=1\nMaximized=1\n") << true << QPoint(50, 60)
                                   << true;
    }
    void FormStateRestore()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, restored);
        QFETCH(QPoint, corner);
        QFETCH(bool, maximized);
        WriteStoreFile("[MainFormState]\n" + file);
        QWidget window;
        window.setGeometry(5, 5, 120, 90);
        QCOMPARE(MainFormState().Load(window, *OpenStore()), restored);
        QCOMPARE(window.geometry().topLeft(), corner);
        QCOMPARE(window.geometry().size(), QSize(120, 90));
        QCOMPARE(window.windowState().testFlag(Qt::WindowMaximized), maximized);
    }

    void DialogControls()
    {
        TFormSettings form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Corvane Settings"));
        // The item's index is the thread count itself: 0 for the default, then 1 to 16, matching
        // the range that loading allows.
        QCOMPARE(test::Find<QComboBox>(form, "ComboBoxThreads")->count(), 17);
        QCOMPARE(test::Find<QComboBox>(form, "ComboBoxThreads")->itemText(0),
            QStringLiteral("Default (Number of processor cores)"));
        QCOMPARE(test::Find<QComboBox>(form, "ComboBoxThreads")->itemText(16), QStringLiteral("16"));
        QCOMPARE(test::Find<QSpinBox>(form, "SpinBoxFontSize")->minimum(), 4);
        QCOMPARE(test::Find<QSpinBox>(form, "SpinBoxFontSize")->maximum(), 20);
        QVERIFY(test::Find<QPushButton>(form, "ButtonOK")->isDefault());
        for (const char* name : {"GroupThreads", "LabelThreads", "ComboBoxThreads", "CheckBoxSingleThreadOnCD",
                 "GroupReportFont", "LabelFontName", "ComboBoxFontName", "LabelFontSize", "SpinBoxFontSize",
                 "ButtonHelp", "ButtonCancel", "ButtonOK"}) {
            // The name is passed on as the message, so a failure tells which control is missing.
            QVERIFY2(form.findChild<QWidget*>(QLatin1String(name)) != nullptr, name);
        }

        QStringList topics;
        // With no handler set yet, this click must pass without effect. The list checked at the
        // end therefore holds one topic, not two.
        QTest::mouseClick(test::Find<QPushButton>(form, "ButtonHelp"), Qt::LeftButton);
        form.SetHelpHandler([&topics](const QString& topic) { topics << topic; });
        QTest::mouseClick(test::Find<QPushButton>(form, "ButtonHelp"), Qt::LeftButton);
        QCOMPARE(topics, QStringList{QStringLiteral("Settings")});
    }

    void DialogCancelWritesNothing()
    {
        TSettings settings;
        settings.ReportFontName = QStringLiteral("Monospace");
        settings.ThreadCount = 2;
        settings.SingleThreadOnCD = true;
        // Stands in for a user who changes three controls and then cancels. None of the changes
        // may reach the record or the store.
        TFormSettings::SetRunner([](TFormSettings& form) {
            test::Find<QComboBox>(form, "ComboBoxThreads")->setCurrentIndex(4);
            test::Find<QCheckBox>(form, "CheckBoxSingleThreadOnCD")->setChecked(false);
            test::Find<QSpinBox>(form, "SpinBoxFontSize")->setValue(15);
            return int(QDialog::Rejected);
        });
        TFormSettings form;
        QVERIFY(!ShowSettings(form, settings, *OpenStore()));
        QCOMPARE(settings.ThreadCount, 2);
        QCOMPARE(settings.SingleThreadOnCD, true);
        // This is the default of a fresh record, which the test never set, and not the 15 entered
        // in the dialog.
        QCOMPARE(settings.ReportFontSize, 8);
        QVERIFY(OpenStore()->allKeys().isEmpty());
        QVERIFY(!QFile::exists(StorePath()));
    }

    void DialogOkStoresAtOnce()
    {
        TSettings settings;
        settings.ReportFontName = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        // Above the spin box's maximum, so the dialog is expected to show 20.
        settings.ReportFontSize = 30;
        settings.ThreadCount = 0;
        settings.SingleThreadOnCD = true;
        bool filled = false;
        TFormSettings::SetRunner([&filled](TFormSettings& form) {
            // QVERIFY contains a plain return and cannot be used in a function that returns int.
            // The result is carried out in this variable, which also stays false if the runner is
            // never called.
            filled = test::Find<QComboBox>(form, "ComboBoxThreads")->currentIndex() == 0
                && test::Find<QCheckBox>(form, "CheckBoxSingleThreadOnCD")->isChecked()
                && test::Find<QSpinBox>(form, "SpinBoxFontSize")->value() == 20;
            test::Find<QComboBox>(form, "ComboBoxThreads")->setCurrentIndex(4);
            test::Find<QCheckBox>(form, "CheckBoxSingleThreadOnCD")->setChecked(false);
            test::Find<QSpinBox>(form, "SpinBoxFontSize")->setValue(11);
            return int(QDialog::Accepted);
        });
        // Stays open until the test ends, so its destructor cannot be what writes the file read
        // below. ShowSettings itself must have done so.
        auto store = OpenStore();
        QVERIFY(ShowSettings(settings, *store, nullptr));
        QVERIFY(filled);
        QCOMPARE(settings.ThreadCount, 4);
        QCOMPARE(settings.SingleThreadOnCD, false);
        QCOMPARE(settings.ReportFontSize, 11);
        QVERIFY(!settings.ReportFontName.isEmpty());

        // On disk already, while the program still runs (QSettings objects of
        // one process share their unsaved values, so read the file itself).
        QFile file(StorePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The line feeds on both sides make this match the complete line, so a value such as 40
        // would not pass.
        QVERIFY(file.readAll().contains("\nThreadCount=4\n"));
        TSettings reread;
        LoadSettings(reread, *OpenStore());
        QCOMPARE(reread.ThreadCount, 4);
        QCOMPARE(reread.SingleThreadOnCD, false);
        QCOMPARE(reread.ReportFontSize, 11);
        QCOMPARE(reread.ReportFontName, settings.ReportFontName);
    }

    void FontFamilyIsStoredWithoutItsFoundry()
    {
        // Qt adds the foundry in brackets to a family's name when several foundries supply it.
        // That part is dropped together with the space before it, while a name that is nothing but
        // brackets stays, since an empty name would be left.
        QCOMPARE(FamilyWithoutFoundry(QStringLiteral("Nimbus Mono PS [UKWN]")), QStringLiteral("Nimbus Mono PS"));
        QCOMPARE(FamilyWithoutFoundry(QStringLiteral("DejaVu Sans Mono")), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(FamilyWithoutFoundry(QStringLiteral("[x]")), QStringLiteral("[x]"));
    }

    void DialogOkWithoutSelectionKeepsCount()
    {
        TSettings settings;
        settings.ThreadCount = 40;
        // Starts at 0, so finding -1 below proves that the runner was called.
        int shownIndex = 0;
        TFormSettings::SetRunner([&shownIndex](TFormSettings& form) {
            shownIndex = test::Find<QComboBox>(form, "ComboBoxThreads")->currentIndex();
            return int(QDialog::Accepted);
        });
        QVERIFY(ShowSettings(settings, *OpenStore(), nullptr));
        // The list ends at 16, so a count of 40 selects nothing. Accepting the dialog then must
        // not store the index -1; the count is kept and brought into range, giving 16.
        QCOMPARE(shownIndex, -1);
        QCOMPARE(settings.ThreadCount, 16);
        QCOMPARE(OpenStore()->value(QStringLiteral("ThreadCount")).toInt(), 16);
    }
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
