// The window program against a damaged settings store and a disk that fills
// while a digest is written: it starts with defaults where values are
// damaged, saves a sound store at close, and never loses an older digest.
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/FormReport.h"
#include "app/FrameProgress.h"
#include "app/PageBenchmark.h"
#include "app/PageCreateApplet.h"
#include "app/PageCreateDigest.h"
#include "app/Settings.h"
#include "formats/DigestFormat.h"
#include "pipeline/DigestTasks.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingMessages.h"
#include "support/TestInput.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace corva;

namespace {

using test::ReadAll;
using test::WriteAll;

// Bytes of every value, NULs, line ends and brackets included.
QByteArray Garbage()
{
    // The size is passed along with the pointer, so a NUL among the 4096 bytes doesn't end the
    // array early. QByteArray copies the bytes, so the result stays valid after the vector is
    // gone.
    const std::vector<std::uint8_t> bytes = test::StreamBytes(4096);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

using test::TFileSizeLimit;

} // namespace

// Opens real main windows on damaged or unwritable stores and checks what they load, save and
// report. The tests share one temporary folder and one recorder, which takes the place of the
// message layer from initTestCase to cleanupTestCase. The recorder adds messages up, so a count in
// a test runs from the last clearing in init or StartAndClose.
class HostileSettingsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    test::TRecordingMessages FRecorder;
    // Store that the next window opens. init sets it before each test, and a test that wants
    // another place must change it before calling NewWindow.
    QString FStorePath;

    std::unique_ptr<TFormMain> NewWindow() { return test::NewMainWindow(FStorePath); }

    // Every value the window reads back is one it can use.
    static void VerifyUsable(TFormMain& window)
    {
        // A failed QVERIFY returns from this helper alone: the test is marked as failed, but the
        // caller goes on. A thread count of 0 is in range. Qt gives -1 for a tab widget or combo
        // box with nothing selected, which the index checks below rule out.
        QVERIFY(window.Settings().ThreadCount >= 0 && window.Settings().ThreadCount <= MaxThreadCount);
        const test::TFormMainView ui(window);
        QVERIFY(ui.TabsPages->currentIndex() >= 0);
        QVERIFY(ui.ComboBoxDigestType->currentIndex() >= 0);
        QVERIFY(ui.TabsSource->currentIndex() >= 0);
        QVERIFY(ui.ComboBoxAppletMethod->currentIndex() >= 0);
        // screenAt gives null for a point outside all screens, so a stored place such as
        // Left=-99999 must not have been taken over as it stands.
        QVERIFY(QGuiApplication::screenAt(window.geometry().topLeft()) != nullptr);
    }

    // Starts and closes the window once on a damaged store; the messages
    // shown meanwhile stay in FRecorder.
    void StartAndClose(const QByteArray& store, int threads = -1)
    {
        // The store has to be on disk before the window is made, since its values are checked
        // right after the start. Clearing the messages here leaves the recorder with those of this
        // one start and close.
        WriteAll(FStorePath, store);
        FRecorder.Messages.clear();
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        VerifyUsable(*window);
        if (threads >= 0) {
            QCOMPARE(window->Settings().ThreadCount, threads);
        }
        // None of the rows holds a usable choice for these.
        QCOMPARE(ui.ComboBoxDigestType->currentIndex(), 0);
        QCOMPARE(ui.ComboBoxAppletMethod->currentIndex(), int(hash::THashMethod::MD5));
        window->close();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        SetMessageLayer(&FRecorder);
    }

    void init()
    {
        // init runs before each data row too, while currentTestFunction names the function without
        // the row. Rows of one test thus share a path, and the file saved by the row before has to
        // be removed.
        FStorePath = FDir.filePath(QStringLiteral("store-%1.ini").arg(QLatin1String(QTest::currentTestFunction())));
        QFile::remove(FStorePath);
        FRecorder.Messages.clear();
    }

    void cleanupTestCase() { SetMessageLayer(nullptr); }

    void damagedStoreGivesDefaultsAndIsSavedSound_data()
    {
        // threads: the worker count the window starts with, -1 for any valid one.
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<int>("threads");
        QTest::newRow("garbage bytes") << Garbage() << 0;
        QTest::newRow("garbage after sound values") << QByteArray("[General]\nThreadCount=2\n") + Garbage()
                + "\n[FormMain_Properties]\n" << 2;
        // QSettings turns text such as @Rect(1 2 3 4) into a QRect, which has no conversion to a
        // number, so these values fail by type and not by range. Others are plain text where a
        // number belongs, such as big.
        QTest::newRow("wrong types") << QByteArray("[General]\n"
                                                   "ThreadCount=@Rect(1 2 3 4)\n"
                                                   "ReportFontSize=@ByteArray(\\0\\xff)\n"
                                                   "SingleThreadOnCD=@Point(1 2)\n"
                                                   "SFCHashMethods=@Size(3 4)\n"
                                                   "ReportFontName=@Variant(\\0\\0\\0\\x7f\\0)\n"
                                                   "CDDigestStyle=sha1\n"
                                                   "VLMethodNum=1.5\n"
                                                   "[FormMain_Properties]\n"
                                                   "RzPageControl1.TabIndex=@Rect(0 0 1 1)\n"
                                                   "ComboBoxBenchmarkSize.ItemIndex=big\n"
                                                   "CheckBoxCDRecurse.Checked=7\n"
                                                   "EditCDFolderPath.Text=@Size(1 1)\n"
                                                   "[MainFormState]\n"
                                                   "Saved=1\nLeft=@Point(5 5)\nTop=x\nMaximized=@Rect(1 1 1 1)\n")
                                     << 0;
        // Well-formed numbers that can't be used: indexes below 0 or far past the end, and places
        // far off the screen. Bottom=99999999999 doesn't even fit a 32-bit int, which ends at
        // 2147483647, while Right is the smallest such int.
        QTest::newRow("out of range numbers") << QByteArray("[General]\n"
                                                            "ThreadCount=-1\n"
                                                            "CDDigestStyle=18\n"
                                                            "VLMethodNum=-1\n"
                                                            "ActivePageIndex=77\n"
                                                            "[FormMain_Properties]\n"
                                                            "RzPageControl1.TabIndex=42\n"
                                                            "PageControlCD.TabIndex=-3\n"
                                                            "CBCDDigestType.ItemIndex=99\n"
                                                            "ComboBoxBenchmarkSize.ItemIndex=9999\n"
                                                            "[MainFormState]\n"
                                                            "Saved=1\nLeft=-99999\nTop=99999\n"
                                                            "[ReportFormState]\n"
                                                            "Saved=1\nLeft=0\nTop=0\nRight=-2147483648\n"
                                                            "Bottom=99999999999\n")
                                              << 0;
        // Without the closing bracket it is left open which group ThreadCount=3 belongs to, so the
        // row passes -1 and accepts any count in range.
        QTest::newRow("unterminated groups") << QByteArray("[General\nThreadCount=3\n"
                                                           "[FormMain_Properties\nRzPageControl1.TabIndex=1\n"
                                                           "[MainFormState]\nSaved=1\nLeft=abc\n[")
                                             << -1;
    }

    void damagedStoreGivesDefaultsAndIsSavedSound()
    {
        QFETCH(QByteArray, store);
        QFETCH(int, threads);
        StartAndClose(store, threads);

        // Sound: the file reads back without error, with every setting in
        // range, and a second start reads the same values.
        QSettings saved(FStorePath, QSettings::IniFormat);
        // The status is taken before LoadSettings, as it tells whether the text itself could be
        // parsed, apart from what the loader makes of the values.
        QCOMPARE(saved.status(), QSettings::NoError);
        TSettings settings;
        LoadSettings(settings, saved);
        QVERIFY(settings.ThreadCount >= 0 && settings.ThreadCount <= MaxThreadCount);
        QVERIFY(settings.AppletMethod >= 0 && settings.AppletMethod < hash::HashMethodCount);
        QCOMPARE(saved.value(QStringLiteral("MainFormState/Saved")).toString(), QStringLiteral("1"));

        const auto again = NewWindow();
        VerifyUsable(*again);
        QCOMPARE(again->Settings().ThreadCount, settings.ThreadCount);
        QCOMPARE(again->Settings().AppletMethod, settings.AppletMethod);
        QCOMPARE(again->Settings().SingleThreadOnCD, settings.SingleThreadOnCD);
    }

    void damagedStoreStartsCleanly_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::newRow("malformed store") << Garbage();
        QTest::newRow("list index out of range") << QByteArray("[FormMain_Properties]\n"
                                                               "ComboBoxBenchmarkSize.ItemIndex=9999\n");
        QTest::newRow("digest choice out of range") << QByteArray("[General]\nCDDigestStyle=18\n");
        QTest::newRow("position at the integer limits")
            << QByteArray("[MainFormState]\nSaved=1\nLeft=2147483647\nTop=-2147483648\n");
    }
    void damagedStoreStartsCleanly()
    {
        QFETCH(QByteArray, store);
        StartAndClose(store);
        // Looked at before the second window is made, so the list covers the start on the damaged
        // store and the close after it.
        QVERIFY2(FRecorder.Messages.isEmpty(), qPrintable(FRecorder.Messages.join(u'|')));
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        QVERIFY(ui.ComboBoxBenchmarkSize->currentIndex() >= 0);
        QVERIFY(window->Settings().DigestStyle >= 0
            && window->Settings().DigestStyle < static_cast<int>(DigestOptions().size()));
    }

    // The page writes through a temporary file, so a write that fails half
    // way leaves the older digest and no other file behind.
    void fullDiskKeepsTheOldDigest()
    {
        const QString folder = FDir.filePath(QStringLiteral("full"));
        // Enough files to push the new digest past the limit of 1024 set below: a line holds 32
        // hex digits, a space, a star and the name, at least 43 characters with file0.txt, and 40
        // such lines come to 1720.
        for (int i = 0; i < 40; ++i) {
            WriteAll(folder + QStringLiteral("/file%1.txt").arg(i), QByteArray::number(i));
        }
        const QString digest = NormalizeFolder(folder) + QStringLiteral("checksums.md5");
        const QByteArray old("; an older digest\r\n");
        WriteAll(digest, old);
        // Taken after the older digest is written, so that file is in the list. Hidden entries are
        // included so that a leftover temporary file with a leading dot would be noticed too.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(PageCreateDigest);
        ui.EditFolderPath->setText(folder);
        ui.ComboBoxDigestType->setCurrentIndex(0);
        // The output name has to follow from the folder and type chosen above. The check below
        // makes sure that the run aims at the older digest; under another name that file would
        // survive without proving anything.
        window->UpdateControls();
        QCOMPARE(ui.EditOutputFileName->text(), digest);
        {
            // The limit holds for the life of this object. The block keeps it until the task has
            // ended, since the run can outlast the click, and lifts it before the files are read
            // and compared.
            const TFileSizeLimit limit(1024);
            ui.ButtonGo->click();
            QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
        }
        QCOMPARE(FRecorder.Messages.size(), 1);
        QVERIFY2(FRecorder.Messages[0].contains(QDir::toNativeSeparators(digest)), qPrintable(FRecorder.Messages[0]));
        QVERIFY(!window->FormReport()->isVisible());
        QCOMPARE(ReadAll(digest), old);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    // A store that cannot be written (a read-only home, a full disk) costs the
    // settings, never a run: the digest and its report come as always, and
    // the failed save of a window's place is named once per save.
    void storeThatCannotBeWrittenStopsNoRun()
    {
        // A plain file in place of the folder makes creating the store fail even for root, whom
        // read-only permissions wouldn't stop.
        const QString blocker = FDir.filePath(QStringLiteral("not-a-folder"));
        WriteAll(blocker, "a file where the store's folder should be");
        FStorePath = blocker + QStringLiteral("/Corvane.ini");
        const QString folder = FDir.filePath(QStringLiteral("unsaved"));
        WriteAll(folder + QStringLiteral("/a.txt"), "abc");

        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(PageCreateDigest);
        ui.EditFolderPath->setText(folder);
        ui.ComboBoxDigestType->setCurrentIndex(0);
        window->UpdateControls();
        const QString digest = ui.EditOutputFileName->text();
        QString report;
        test::CaptureReport(*window, report);
        ui.ButtonGo->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
        QVERIFY2(report.contains(QStringLiteral("a.txt")), qPrintable(report));
        // The hex digits are the MD5 of abc, the content of a.txt, so this shows a correct digest
        // and not just a file that was written.
        QVERIFY(ReadAll(digest).contains("900150983cd24fb0d6963f7d28e17f72 *a.txt"));
        QCOMPARE(FRecorder.Messages.size(), 1);
        QVERIFY2(FRecorder.Messages[0].startsWith(QStringLiteral("Could not save the window position")),
            qPrintable(FRecorder.Messages[0]));

        window->close();
        // Destroying the window before the count below brings its destructor into the test: two
        // messages in all means that it adds no third. The view refers to this window and must not
        // be used from here on.
        window.reset();
        QCOMPARE(FRecorder.Messages.size(), 2);
        QVERIFY(!QFileInfo::exists(FStorePath));
    }
};

QTEST_MAIN(HostileSettingsTest)
#include "HostileSettingsTest.moc"
