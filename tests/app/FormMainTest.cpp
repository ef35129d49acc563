// The main window: pages, run control, the single file task, closing.
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/FormReport.h"
#include "app/FrameHashMethodBoxes.h"
#include "app/FrameProgress.h"
#include "app/WorkerMeter.h"
#include "app/WorkerMeterBox.h"
#include "formats/DigestFormat.h"
#include "pipeline/WorkerPool.h"
#include "support/RecordingMessages.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace corva;

namespace {

using test::CaptureReport;

using TRecorder = test::TRecordingMessages;

// While it lives, no hash worker thread can start; the threads that list
// and read still do.
class TNoWorkerThreads {
public:
    // The hook is static and applies to each pool in the process. For a THashWorker the cast
    // succeeds, the left side is false and StartWorkerThread is not reached; for another thread
    // the result is that of the normal start.
    TNoWorkerThreads()
    {
        TWorkerPool::StartThreadHook = [](TThread& thread) {
            return dynamic_cast<THashWorker*>(&thread) == nullptr && StartWorkerThread(thread);
        };
    }
    // Sets the hook to null instead of bringing back an earlier one, so two of these objects must
    // not overlap.
    ~TNoWorkerThreads() { TWorkerPool::StartThreadHook = nullptr; }
};

} // namespace

// The tests share the recorder, the fixed clock and the temporary folder, while each test function
// gets its own store file. Most of them set up a page, press Go and then let the event loop run
// until RunningTask() is back at TaskNone.
class FormMainTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    TRecorder FRecorder;
    // Set by init() and kept through one test, so a second window made in the same test reads what
    // the first one saved.
    QString FStorePath;

    std::unique_ptr<TFormMain> NewWindow() { return test::NewMainWindow(FStorePath); }

    // Returns the full path, because the single file page refuses a bare name.
    QString WriteFile(const QString& name, const QByteArray& data)
    {
        const QString path = FDir.filePath(name);
        test::WriteAll(path, data);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        SetMessageLayer(&FRecorder);
        // A fixed time lets a test build its expected report header after the run and still match
        // the one made during it.
        SetClock([] { return QDateTime(QDate(2026, 12, 16), QTime(0, 0)); });
    }

    void init()
    {
        // The rows of a data-driven test share one function name and therefore one path, so the
        // file is also removed between rows.
        FStorePath = FDir.filePath(QStringLiteral("store-%1.ini").arg(QLatin1String(QTest::currentTestFunction())));
        QFile::remove(FStorePath);
        FRecorder.Messages.clear();
        FRecorder.Beeps = 0;
    }

    void cleanupTestCase()
    {
        SetMessageLayer(nullptr);
        // An empty function takes the fixed clock away again.
        SetClock({});
    }

    void shell()
    {
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Corvane 1.0.0.15 BETA"));
        const QStringList captions{QStringLiteral("Single &File Checksums"), QStringLiteral("&Create Digest"),
            QStringLiteral("&Test Digest"), QStringLiteral("Create Verilet &Applet"), QStringLiteral("&Benchmark"),
            QStringLiteral("About &Corvane")};
        // The count is checked first, so a page added without a caption here fails instead of
        // going unnoticed.
        QCOMPARE(ui.TabsPages->count(), captions.size());
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(ui.TabsPages->tabText(i), captions[i]);
        }
        // A first start shows the About page, where Go stays disabled.
        QCOMPARE(ui.TabsPages->currentIndex(), int(PageAbout));
        window->UpdateControls();
        QVERIFY(!ui.ButtonGo->isEnabled());
        QVERIFY(!ui.ButtonAbort->isEnabled());
        QVERIFY(ui.ButtonGo->font().bold());
        QVERIFY(window->IsReady());
    }

    void goNeedsAFileAndAMethod()
    {
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        window->UpdateControls();
        QVERIFY(!ui.ButtonGo->isEnabled());
        ui.EditFile->setText(QStringLiteral("/some/file"));
        window->UpdateControls();
        QVERIFY(ui.ButtonGo->isEnabled());
        // A mask of 0 selects no method. Go was enabled just before, so a fresh store starts with
        // at least one method selected.
        ui.FrameMethods->SetSelectedMethods(0);
        window->UpdateControls();
        QVERIFY(!ui.ButtonGo->isEnabled());
    }

    // Go, Abort and what a page shows of its inputs follow each change at
    // once, without an idle update: nothing here lets an event through.
    void controlsFollowEveryChangeAtOnce()
    {
        // One file serves two steps: as an output file that already exists and as a digest file to
        // test.
        const QString existing = WriteFile(QStringLiteral("existing.md5"), "; old\r\n");
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        QVERIFY(!ui.ButtonGo->isEnabled());
        ui.EditFile->setText(QStringLiteral("/some/file"));
        QVERIFY(ui.ButtonGo->isEnabled());
        ui.FrameMethods->SetSelectedMethods(0);
        QVERIFY(!ui.ButtonGo->isEnabled());
        ui.FrameMethods->SetSelectedMethods(hash::MethodBit(hash::THashMethod::MD5));
        QVERIFY(ui.ButtonGo->isEnabled());

        ui.TabsPages->setCurrentIndex(PageAbout);
        QVERIFY(!ui.ButtonGo->isEnabled());
        ui.TabsPages->setCurrentIndex(PageBenchmark);
        QVERIFY(ui.ButtonGo->isEnabled());

        ui.TabsPages->setCurrentIndex(PageCreateDigest);
        ui.EditFolderPath->clear();
        QVERIFY(!ui.ButtonGo->isEnabled());
        // Automatic naming is switched on before the folder is set, and the output name then
        // follows from the folder: for /tmp/x it is /tmp/x/checksums.md5.
        ui.ActionAutoName->setChecked(true);
        ui.EditFolderPath->setText(FDir.path());
        QVERIFY(ui.ButtonGo->isEnabled());
        QCOMPARE(ui.EditOutputFileName->text(), FDir.path() + QStringLiteral("/checksums.md5"));
        // Automatic naming goes off before the name is set by hand, so the edit is tested with a
        // name that was not derived from the folder.
        ui.ActionAutoName->setChecked(false);
        ui.EditOutputFileName->setText(existing);
        // isHidden() reads the label's own flag. The window is not shown in this test, so
        // isVisible() would be false in either case and prove nothing.
        QVERIFY(!ui.LabelOutputFileExists->isHidden());
        // The file still exists, but with the output switched off nothing would overwrite it, so
        // the notice has to go.
        ui.CheckBoxOutput->setChecked(false);
        QVERIFY(ui.LabelOutputFileExists->isHidden());

        ui.TabsPages->setCurrentIndex(PageTestDigest);
        ui.EditDigestFile->clear();
        QVERIFY(!ui.ButtonGo->isEnabled());
        ui.EditDigestFile->setText(existing);
        QVERIFY(ui.ButtonGo->isEnabled());

        ui.TabsPages->setCurrentIndex(PageCreateApplet);
        ui.EditAppletFolder->clear();
        QVERIFY(!ui.ButtonGo->isEnabled());
        ui.EditAppletFolder->setText(FDir.path());
        QVERIFY(ui.ButtonGo->isEnabled());
        QVERIFY(ui.LabelAppletFiles->text().startsWith(FDir.path() + u'/'));

        // A run: Abort is enabled as it begins and disabled as soon as it is
        // pressed, Go and the inputs come back as the run ends.
        const QString path = WriteFile(QStringLiteral("follow.bin"), QByteArray(64 << 20, 'f'));
        window->Settings().ThreadCount = 1;
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        ui.EditFile->setText(path);
        ui.FrameMethods->SetSelectedMethods(hash::AllHashMethods);
        QString report;
        CaptureReport(*window, report);
        // click() runs the handler before it returns, so the checks that follow see the state Go
        // itself has set and not one that a later event brought.
        ui.ButtonGo->click();
        QVERIFY(ui.ButtonAbort->isEnabled());
        QVERIFY(!ui.ButtonGo->isEnabled());
        QVERIFY(!ui.ButtonSettings->isEnabled());
        QVERIFY(!ui.EditFile->isEnabled());
        ui.ButtonAbort->click();
        // The button is disabled although the task has not ended yet, so a second press is not
        // possible while the workers wind down.
        QVERIFY(!ui.ButtonAbort->isEnabled());
        // This macro processes events while it waits. The end of the run reaches the window that
        // way, so a plain comparison here would still see the running task.
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
        QVERIFY(ui.ButtonGo->isEnabled());
        QVERIFY(ui.ButtonSettings->isEnabled());
        QVERIFY(ui.EditFile->isEnabled());
        QVERIFY(!ui.ButtonAbort->isEnabled());
    }

    void enterPressesGoOnlyWhileEnabled()
    {
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        window->show();
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        // A bare name enables Go but is refused once it is pressed. Each press therefore leaves
        // one message and starts no task, which makes presses easy to count.
        ui.EditFile->setText(QStringLiteral("bare-name"));
        window->UpdateControls();
        QTest::keyClick(ui.EditFile, Qt::Key_Return);
        QCOMPARE(FRecorder.Messages, QStringList{QStringLiteral("Please use full path for file.")});
        ui.FrameMethods->SetSelectedMethods(0);
        window->UpdateControls();
        QTest::keyClick(ui.EditFile, Qt::Key_Return);
        // Still the one message from the first Return: with no method selected the key did not get
        // through to Go.
        QCOMPARE(FRecorder.Messages.size(), 1);
    }

    void messageTextsBreakAtCarriageReturns()
    {
        QCOMPARE(
            MessageDisplayText(QStringLiteral("Folder not found:\r/data")), QStringLiteral("Folder not found:\n/data"));
        // A carriage return followed by a line feed counts as one break. Replacing each character
        // by itself would give a blank line between a and b.
        QCOMPARE(MessageDisplayText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
    }

    void refusedInputs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("bare name") << QStringLiteral("a.bin") << QStringLiteral("Please use full path for file.");
        const QString missing = FDir.filePath(QStringLiteral("missing.bin"));
        // The expected text has a space before the carriage return, and the comparison is exact.
        QTest::newRow("missing") << missing << QStringLiteral("File not found: \r") + missing;
        // A folder exists on disk but is no file to hash, so it gets the same message as a missing
        // path.
        QTest::newRow("folder") << FDir.path() << QStringLiteral("File not found: \r") + FDir.path();
        // Root reads it all the same.
        if (::geteuid() != 0) {
            const QString locked = WriteFile(QStringLiteral("locked.bin"), "abc");
            // An empty permission set takes reading away from the owner too. The temporary folder
            // can still delete the file, since that needs rights on the folder and not on the
            // file.
            QFile::setPermissions(locked, QFileDevice::Permissions());
            QTest::newRow("unreadable") << locked
                                        << QStringLiteral("Unable to open file:\r") + locked
                    + QStringLiteral("\rFile access denied.");
        }
    }

    void refusedInputs()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        ui.EditFile->setText(text);
        // A mouse click on a disabled button does nothing, so Go has to be enabled here for the
        // refusal to come from the start of the task.
        window->UpdateControls();
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        // Exactly one message is expected, and the next check makes sure that no task was left
        // running behind it.
        QCOMPARE(FRecorder.Messages, QStringList{message});
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskNone));
    }

    void singleFileReport_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("lines");
        // These are the known check values of the three bytes "abc"; the next line has those of
        // empty input, where CRC32 is 0.
        const QString abc = QStringLiteral("3 bytes\n\nCRC32: 352441c2\nMD5: 900150983cd24fb0d6963f7d28e17f72");
        const QString empty = QStringLiteral("0 bytes\n\nCRC32: 00000000\nMD5: d41d8cd98f00b204e9800998ecf8427e");
        // With one thread both methods run in one pass over the file, with four each method is a
        // job of its own. Both rows expect the same lines, CRC32 first, so the order must not
        // depend on which job ends first.
        QTest::newRow("one worker, one pass") << 1 << QByteArray("abc") << abc;
        QTest::newRow("a job per method") << 4 << QByteArray("abc") << abc;
        // A file without a single byte to read still has to finish and give a full report.
        QTest::newRow("empty file") << 4 << QByteArray() << empty;
    }

    void singleFileReport()
    {
        QFETCH(int, threads);
        QFETCH(QByteArray, content);
        QFETCH(QString, lines);
        const QString path = WriteFile(QStringLiteral("a.bin"), content);
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        window->Settings().ThreadCount = threads;
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        ui.EditFile->setText(path);
        ui.FrameMethods->SetSelectedMethods(
            hash::MethodBit(hash::THashMethod::CRC32) | hash::MethodBit(hash::THashMethod::MD5));
        window->UpdateControls();
        QString report;
        // Set up before Go is pressed, so that the report is caught when it appears. The string
        // stays empty if none is shown.
        CaptureReport(*window, report);
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 10000);

        QString header = ChecksumsHeader(QString());
        // The header is built with CR LF, while the text taken from the report window has plain
        // line feeds.
        header.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // For "abc" this reads: the header, the path on its own line, "3 bytes", a blank line,
        // then one line per method.
        QCOMPARE(report, header + QStringLiteral("\n") + path + QStringLiteral("\n") + lines);
        QCOMPARE(ui.FrameSingleFileProgress->StatusText(), QStringLiteral("Done."));
        QVERIFY(FRecorder.Messages.isEmpty());
    }

    void pageStaysWhileRunningAndAbortShowsNoReport()
    {
        // Large enough that the run is still going through the page change and the click on Abort
        // below.
        const QString path = WriteFile(QStringLiteral("big.bin"), QByteArray(64 << 20, 'x'));
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        window->Settings().ThreadCount = 1;
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        ui.EditFile->setText(path);
        ui.FrameMethods->SetSelectedMethods(hash::AllHashMethods);
        window->UpdateControls();
        QString report;
        CaptureReport(*window, report);
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskSingleFile));
        QVERIFY(ui.ButtonAbort->isEnabled());
        QVERIFY(!ui.EditFile->isEnabled());

        // The change is undone, not merely ignored: the tab index is back on the running page and
        // one beep tells the user why.
        ui.TabsPages->setCurrentIndex(PageBenchmark);
        QCOMPARE(ui.TabsPages->currentIndex(), int(PageSingleFile));
        QCOMPARE(FRecorder.Beeps, 1);

        QTest::mouseClick(ui.ButtonAbort, Qt::LeftButton);
        // Abort just sets a request. The workers notice it on their own, so the end of the task is
        // awaited separately.
        QVERIFY(window->AbortRequested());
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
        // Results from an unfinished run must not be shown, not even for methods that were done
        // before the abort.
        QVERIFY(report.isEmpty());
        QCOMPARE(ui.FrameSingleFileProgress->StatusText(), QStringLiteral("Aborted."));
        QVERIFY(ui.EditFile->isEnabled());
    }

    // Each worker's row names the method it hashes now, even where the
    // report of a job's first step was held back for the refresh interval.
    void singleFileRowsNameTheMethodBeingHashed()
    {
        const QString path = WriteFile(QStringLiteral("rows.bin"), QByteArray(16 << 20, 'r'));
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        // With two workers and a job per method, each worker takes several jobs in turn, so its
        // caption has to change during the run.
        window->Settings().ThreadCount = 2;
        ui.TabsPages->setCurrentIndex(PageSingleFile);
        ui.EditFile->setText(path);
        ui.FrameMethods->SetSelectedMethods(hash::AllHashMethods);
        window->UpdateControls();
        const TWorkerMeterBox* box = test::Find<TWorkerMeterBox>(*ui.FrameSingleFileProgress, "BoxWorkerMeters");
        QSet<QString> captions;
        // Declared after captions and window, so it is destroyed before the set and the meter box
        // that its lambda uses.
        QTimer look;
        // Looks far more often than a row is refreshed, to catch captions that are shown for a
        // short time. The set keeps each distinct text once.
        look.setInterval(2);
        connect(&look, &QTimer::timeout, this, [&] {
            for (int i = 0; i < box->MeterCount(); ++i) {
                captions.insert(box->Meter(i)->Label()->text());
            }
        });
        QString report;
        CaptureReport(*window, report);
        // The timer starts before Go so that the first captions are not missed; it fires while the
        // waits below process events.
        look.start();
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        // Once MD2 has shown, the rest would only take time: a slow machine
        // (or a sanitizer) aborts the run there.
        QTRY_VERIFY_WITH_TIMEOUT(
            captions.contains(QStringLiteral("MD2")) || window->RunningTask() == std::uint8_t(TaskNone), 120000);
        const bool finished = window->RunningTask() == std::uint8_t(TaskNone);
        // Abort is pressed just for a run that is still going; the wait after it covers both
        // cases.
        if (!finished) {
            QTest::mouseClick(ui.ButtonAbort, Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 60000);
        look.stop();
        // An aborted run has no report, so one is demanded only if the run came to its own end.
        QVERIFY(!finished || !report.isEmpty());
        captions.remove(QString());
        captions.remove(QStringLiteral("Thread Idle")); // a row before its first report
        QSet<QString> methods;
        for (int m = 0; m < hash::HashMethodCount; ++m) {
            methods.insert(QString::fromStdString(hash::HashMethodName(m)));
        }
        const QString seen = QStringList(captions.values()).join(QStringLiteral(", "));
        // One method per job, so every caption is one method's name; MD2,
        // the slowest, is a worker's second job and runs for many refreshes.
        QVERIFY2(methods.contains(captions), qPrintable(seen));
        QVERIFY2(captions.contains(QStringLiteral("MD2")), qPrintable(seen));
    }

    // A run whose workers cannot start says so, shows no report and leaves
    // the window ready for the next run.
    void noWorkerThread_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("single file") << int(PageSingleFile);
        QTest::newRow("create digest") << int(PageCreateDigest);
        QTest::newRow("test digest") << int(PageTestDigest);
        QTest::newRow("create applet") << int(PageCreateApplet);
    }

    void noWorkerThread()
    {
        QFETCH(int, page);
        // The files form a valid set: the digest line holds the MD5 of "abc", which is what a.bin
        // contains. The failed thread start is then the one thing that can go wrong.
        const QString folder = test::NewTestFolder(FDir) + u'/';
        test::WriteAll(folder + QStringLiteral("a.bin"), "abc");
        test::WriteAll(folder + QStringLiteral("checksums.md5"), "900150983cd24fb0d6963f7d28e17f72 *a.bin\r\n");
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(page);
        // The inputs of all four pages are filled for each row, so the same code serves whichever
        // page is tested.
        ui.EditFile->setText(folder + QStringLiteral("a.bin"));
        ui.EditFolderPath->setText(folder);
        // With the output off, the create digest row does not depend on a file being written.
        ui.CheckBoxOutput->setChecked(false);
        ui.EditDigestFile->setText(folder + QStringLiteral("checksums.md5"));
        // The folder comes from a macro set by the build, as the test program does not run from
        // the program's own folder.
        ui.PageCreateApplet->SetProgramFolder(QStringLiteral(CORVA_PROGRAM_DIR));
        ui.EditAppletFolder->setText(folder);
        window->UpdateControls();
        QString report;
        CaptureReport(*window, report);
        {
            // The inner scope keeps the hook in place until the task has ended. If the wait fails
            // and returns early, the destructor still removes the hook for the tests that follow.
            const TNoWorkerThreads noWorkers;
            QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 10000);
        }
        // One message for the whole run, however many workers the pool tried to start.
        QCOMPARE(FRecorder.Messages, QStringList{ThreadStartErrorText});
        QVERIFY(report.isEmpty());
        QVERIFY(!ui.ButtonAbort->isEnabled());
        // The inputs are unchanged and valid, so Go being enabled shows that the failed run left
        // no running state behind.
        QVERIFY(ui.ButtonGo->isEnabled());
    }

    void closingWhileRunningEndsTheWorkersAndSavesTheSettings()
    {
        const QString path = WriteFile(QStringLiteral("big2.bin"), QByteArray(64 << 20, 'y'));
        {
            const auto window = NewWindow();
            const test::TFormMainView ui(*window);
            ui.TabsPages->setCurrentIndex(PageSingleFile);
            ui.EditFile->setText(path);
            ui.FrameMethods->SetSelectedMethods(hash::MethodBit(hash::THashMethod::SHA1));
            window->UpdateControls();
            QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
            QCOMPARE(window->RunningTask(), std::uint8_t(TaskSingleFile));
            window->close();
            // Checked right after close() with no events processed in between, so close() itself
            // has to wait for the workers. The window is destroyed next, and a worker still
            // running would then use freed objects.
            QVERIFY(!ui.PageSingleFile->Work().Run.IsRunning());
        }
        // The next start comes back to the same page, file and methods.
        const auto again = NewWindow();
        const test::TFormMainView againUi(*again);
        QCOMPARE(againUi.TabsPages->currentIndex(), int(PageSingleFile));
        QCOMPARE(againUi.EditFile->text(), path);
        QCOMPARE(againUi.FrameMethods->GetSelectedMethods(), hash::MethodBit(hash::THashMethod::SHA1));
        // Reads the file directly as well, so the check does not rest on the window's own loading
        // code alone.
        QSettings store(FStorePath, QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("ActivePageIndex")).toInt(), int(PageSingleFile));
    }

    // Every value a store of this version holds comes back, and goes back out
    // under the same name: a control's code name is not its stored name.
    void everyStoredValueIsReadAndWrittenUnderItsName()
    {
        const QString folder = FDir.filePath(QStringLiteral("stored"));
        QDir().mkpath(folder);
        // Uses a family that is installed, so that the name is not replaced for want of the font.
        // value(0, ...) also copes with an empty list, where first() would not.
        const QString fontName = QFontDatabase::families().value(0, QStringLiteral("Courier New"));
        // The method list is in quotes because QSettings reads an unquoted comma as a list
        // separator, and a list of several items does not come back through toString().
        const QByteArray general = "[General]\n"
                                   "ReportFontName="
            + fontName.toUtf8()
            + "\n"
              "ReportFontSize=11\n"
              "ThreadCount=3\n"
              "SingleThreadOnCD=0\n"
              "SFCHashMethods=\"CRC32,MD5,SHA256\"\n"
              "CDDigestStyle=2\n"
              "CDLastFolderSelected="
            + folder.toUtf8()
            + "\n"
              "VLMethodNum=6\n"
              "ActivePageIndex=2\n";
        QByteArray file = general;
        file += "\n[FormMain_Properties]\n";
        // Written to the store below and used again as the expected content after the window has
        // closed, so the two cannot drift apart. An added control needs an entry here because the
        // number of keys is compared too.
        const QList<std::pair<QByteArray, QByteArray>> stored{
            {"RzPageControl1.TabIndex", "2"},
            {"LabeledEditsfcFile.Text", folder.toUtf8() + "/one.iso"},
            {"EditCDFolderPath.Text", folder.toUtf8() + "/tree"},
            {"PageControlCD.TabIndex", "0"},
            {"CheckBoxCDFolderIncludeFullPath.Checked", "True"},
            {"CheckBoxCDOutput.Checked", "False"},
            {"ActionCDAutoName.Checked", "False"},
            {"EditCDFolderOutputFileName.Text", "sums.sfv"},
            {"LabeledEditTestDigestFile.Text", folder.toUtf8() + "/tree/checksums.md5"},
            {"CheckBoxTDVerbose.Checked", "True"},
            {"LabeledEditTDBaseFolder.Text", folder.toUtf8() + "/base"},
            {"ComboBoxBenchmarkSize.ItemIndex", "1"},
            {"CheckBoxCDRecurse.Checked", "False"},
            {"LabeledEditVLPath.Text", folder.toUtf8() + "/disc"},
        };
        for (const auto& [name, value] : stored) {
            file += name + '=' + value + '\n';
        }
        // Must happen before the window is made, since the values are expected to be in place as
        // soon as it exists.
        test::WriteAll(FStorePath, file);
        {
            const auto window = NewWindow();
            const test::TFormMainView ui(*window);
            // A reference into the window, valid until the end of this scope.
            const TSettings& settings = window->Settings();
            QCOMPARE(settings.ReportFontName, fontName);
            QCOMPARE(settings.ReportFontSize, 11);
            QCOMPARE(settings.ThreadCount, 3);
            QCOMPARE(settings.SingleThreadOnCD, false);
            // "CRC32,MD5,SHA256" turns into three bits joined with or; the cast gives both sides
            // of the comparison the same type.
            QCOMPARE(settings.SingleFileMethods,
                hash::THashMethods(hash::MethodBit(hash::THashMethod::CRC32) | hash::MethodBit(hash::THashMethod::MD5)
                    | hash::MethodBit(hash::THashMethod::SHA256)));
            QCOMPARE(settings.DigestStyle, 2);
            QCOMPARE(settings.LastDigestFolder, folder);
            QCOMPARE(settings.AppletMethod, 6);
            // The settings have the right values by now; these three lines check that the controls
            // were set from them as well.
            QCOMPARE(ui.FrameMethods->GetSelectedMethods(), settings.SingleFileMethods);
            QCOMPARE(ui.ComboBoxDigestType->currentIndex(), 2);
            QCOMPARE(ui.ComboBoxAppletMethod->currentIndex(), 6);

            // The page is stored twice, as ActivePageIndex and as RzPageControl1.TabIndex. Both
            // are 2 here, so this line does not tell which one wins.
            QCOMPARE(ui.TabsPages->currentIndex(), 2);
            QCOMPARE(ui.EditFile->text(), folder + QStringLiteral("/one.iso"));
            QCOMPARE(ui.EditFolderPath->text(), folder + QStringLiteral("/tree"));
            QCOMPARE(ui.TabsSource->currentIndex(), 0);
            QCOMPARE(ui.CheckBoxFullPaths->isChecked(), true);
            QCOMPARE(ui.CheckBoxOutput->isChecked(), false);
            QCOMPARE(ui.ActionAutoName->isChecked(), false);
            // Holds because automatic naming is stored as off; a derived name would have replaced
            // sums.sfv.
            QCOMPARE(ui.EditOutputFileName->text(), QStringLiteral("sums.sfv"));
            QCOMPARE(ui.EditDigestFile->text(), folder + QStringLiteral("/tree/checksums.md5"));
            QCOMPARE(ui.CheckBoxVerbose->isChecked(), true);
            QCOMPARE(ui.EditBaseFolder->text(), folder + QStringLiteral("/base"));
            QCOMPARE(ui.ComboBoxBenchmarkSize->currentIndex(), 1);
            QCOMPARE(ui.CheckBoxRecurse->isChecked(), false);
            QCOMPARE(ui.EditAppletFolder->text(), folder + QStringLiteral("/disc"));
            // Nothing was changed in the window, so what it writes now has to equal what it read.
            window->close();
        }
        QSettings store(FStorePath, QSettings::IniFormat);
        // These names are checked for presence; for two of them the value is compared below, the
        // others were compared as settings above.
        for (const QString& name : {QStringLiteral("ReportFontName"), QStringLiteral("ReportFontSize"),
                 QStringLiteral("ThreadCount"), QStringLiteral("SingleThreadOnCD"), QStringLiteral("SFCHashMethods"),
                 QStringLiteral("CDDigestStyle"), QStringLiteral("CDLastFolderSelected"), QStringLiteral("VLMethodNum"),
                 QStringLiteral("ActivePageIndex")}) {
            QVERIFY2(store.contains(name), qPrintable(name));
        }
        QCOMPARE(store.value(QStringLiteral("SFCHashMethods")).toString(), QStringLiteral("CRC32,MD5,SHA256"));
        QCOMPARE(store.value(QStringLiteral("VLMethodNum")).toInt(), 6);
        store.beginGroup(QStringLiteral("FormMain_Properties"));
        // With 14 entries in the list there must be exactly 14 keys in the group. A key written
        // under a new name raises the number, even if the old one is still there.
        QCOMPARE(store.childKeys().size(), stored.size());
        for (const auto& [name, value] : stored) {
            // Compared as text, so the spelling counts too: "True" must not come back as "true".
            QCOMPARE(store.value(QString::fromLatin1(name)).toString().toUtf8(), value);
        }
    }
};

// Creates the QApplication that the windows need and then runs the private slots in the order they
// are declared. The moc file below supplies the meta-object for the class.
QTEST_MAIN(FormMainTest)
#include "FormMainTest.moc"
