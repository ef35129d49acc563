// The main window: pages, run control, the single file task, closing.
#include "app/Corvane_HashMethodBoxesFrame.h"
#include "app/Corvane_PageCreateApplet.h"
#include "app/Corvane_PageCreateDigest.h"
#include "app/Corvane_PageSingleFile.h"
#include "app/Corvane_PageTestDigest.h"
#include "app/Corvane_ProgressFrame.h"
#include "app/Corvane_Report.h"
#include "app/Corvane_main.h"
#include "formats/DigestFormat.h"
#include "pipeline/WorkerPool.h"
#include "support/RecordingMessages.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace corva;

namespace {

using test::CaptureReport;

using TRecorder = test::TRecordingMessages;

// While it lives, no hash worker thread can start; the threads that list
// and read still do.
class TNoWorkerThreads {
public:
    TNoWorkerThreads()
    {
        TWorkerPool::StartThreadHook
            = [](TThread& thread) { return dynamic_cast<TCorvaHashThread*>(&thread) == nullptr && StartWorkerThread(thread); };
    }
    ~TNoWorkerThreads() { TWorkerPool::StartThreadHook = nullptr; }
};

} // namespace

class FormMainTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    TRecorder FRecorder;
    QString FStorePath;

    std::unique_ptr<TFormMain> NewWindow()
    {
        return test::NewMainWindow(FStorePath);
    }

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
        SetClock([] { return QDateTime(QDate(2026, 12, 16), QTime(0, 0)); });
    }

    void init()
    {
        FStorePath = FDir.filePath(QStringLiteral("store-%1.ini").arg(QLatin1String(QTest::currentTestFunction())));
        QFile::remove(FStorePath);
        FRecorder.Messages.clear();
        FRecorder.Beeps = 0;
    }

    void cleanupTestCase()
    {
        SetMessageLayer(nullptr);
        SetClock({});
    }

    void shell()
    {
        const auto window = NewWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Corvane 1.0.0.15 BETA"));
        const QStringList captions{QStringLiteral("Single &File Checksums"), QStringLiteral("&Create Digest"),
            QStringLiteral("&Test Digest"), QStringLiteral("Create Verilet &Applet"), QStringLiteral("&Benchmark"),
            QStringLiteral("About &Corvane")};
        QCOMPARE(window->RzPageControl1->count(), captions.size());
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(window->RzPageControl1->tabText(i), captions[i]);
        }
        // A first start shows the About page, where Go stays disabled.
        QCOMPARE(window->RzPageControl1->currentIndex(), int(PageAbout));
        window->UpdateControls();
        QVERIFY(!window->ButtonGo->isEnabled());
        QVERIFY(!window->ButtonAbort->isEnabled());
        QVERIFY(window->ButtonGo->font().bold());
        QVERIFY(MainFormReady);
    }

    void goNeedsAFileAndAMethod()
    {
        const auto window = NewWindow();
        window->RzPageControl1->setCurrentIndex(PageSingleFile);
        window->UpdateControls();
        QVERIFY(!window->ButtonGo->isEnabled());
        window->TabSheetSingleFile->LabeledEditsfcFile->setText(QStringLiteral("/some/file"));
        window->UpdateControls();
        QVERIFY(window->ButtonGo->isEnabled());
        window->TabSheetSingleFile->FRsfcHashBoxMethods->SetSelectedMethods(0);
        window->UpdateControls();
        QVERIFY(!window->ButtonGo->isEnabled());
    }

    void enterPressesGoOnlyWhileEnabled()
    {
        const auto window = NewWindow();
        window->show();
        window->RzPageControl1->setCurrentIndex(PageSingleFile);
        window->TabSheetSingleFile->LabeledEditsfcFile->setText(QStringLiteral("bare-name"));
        window->UpdateControls();
        QTest::keyClick(window->TabSheetSingleFile->LabeledEditsfcFile, Qt::Key_Return);
        QCOMPARE(FRecorder.Messages, QStringList{QStringLiteral("Please use full path for file.")});
        window->TabSheetSingleFile->FRsfcHashBoxMethods->SetSelectedMethods(0);
        window->UpdateControls();
        QTest::keyClick(window->TabSheetSingleFile->LabeledEditsfcFile, Qt::Key_Return);
        QCOMPARE(FRecorder.Messages.size(), 1);
    }

    void messageTextsBreakAtCarriageReturns()
    {
        QCOMPARE(MessageDisplayText(QStringLiteral("Folder not found:\r/data")), QStringLiteral("Folder not found:\n/data"));
        QCOMPARE(MessageDisplayText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
    }

    void refusedInputs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("bare name") << QStringLiteral("a.bin") << QStringLiteral("Please use full path for file.");
        const QString missing = FDir.filePath(QStringLiteral("missing.bin"));
        QTest::newRow("missing") << missing << QStringLiteral("File not found: \r") + missing;
        QTest::newRow("folder") << FDir.path() << QStringLiteral("File not found: \r") + FDir.path();
    }

    void refusedInputs()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const auto window = NewWindow();
        window->RzPageControl1->setCurrentIndex(PageSingleFile);
        window->TabSheetSingleFile->LabeledEditsfcFile->setText(text);
        window->UpdateControls();
        QTest::mouseClick(window->ButtonGo, Qt::LeftButton);
        QCOMPARE(FRecorder.Messages, QStringList{message});
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskNone));
    }

    void singleFileReport_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("lines");
        const QString abc = QStringLiteral("3 bytes\n\nCRC32: 352441c2\nMD5: 900150983cd24fb0d6963f7d28e17f72");
        const QString empty = QStringLiteral("0 bytes\n\nCRC32: 00000000\nMD5: d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("one worker, one pass") << 1 << QByteArray("abc") << abc;
        QTest::newRow("a job per method") << 4 << QByteArray("abc") << abc;
        QTest::newRow("empty file") << 4 << QByteArray() << empty;
    }

    void singleFileReport()
    {
        QFETCH(int, threads);
        QFETCH(QByteArray, content);
        QFETCH(QString, lines);
        const QString path = WriteFile(QStringLiteral("a.bin"), content);
        const auto window = NewWindow();
        window->Settings().ThreadCount = threads;
        window->RzPageControl1->setCurrentIndex(PageSingleFile);
        window->TabSheetSingleFile->LabeledEditsfcFile->setText(path);
        window->TabSheetSingleFile->FRsfcHashBoxMethods->SetSelectedMethods(
            hash::MethodBit(hash::THashMethod::CRC32) | hash::MethodBit(hash::THashMethod::MD5));
        window->UpdateControls();
        QString report;
        CaptureReport(*window, report);
        QTest::mouseClick(window->ButtonGo, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 10000);

        QString header = ChecksumsHeader(QString());
        header.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(report, header + QStringLiteral("\n") + path + QStringLiteral("\n") + lines);
        QCOMPARE(window->FRsfcProgress->LabelTaskStatus->text(), QStringLiteral("Done."));
        QVERIFY(FRecorder.Messages.isEmpty());
    }

    void pageStaysWhileRunningAndAbortShowsNoReport()
    {
        const QString path = WriteFile(QStringLiteral("big.bin"), QByteArray(64 << 20, 'x'));
        const auto window = NewWindow();
        window->Settings().ThreadCount = 1;
        window->RzPageControl1->setCurrentIndex(PageSingleFile);
        window->TabSheetSingleFile->LabeledEditsfcFile->setText(path);
        window->TabSheetSingleFile->FRsfcHashBoxMethods->SetSelectedMethods(hash::AllHashMethods);
        window->UpdateControls();
        QString report;
        CaptureReport(*window, report);
        QTest::mouseClick(window->ButtonGo, Qt::LeftButton);
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskSingleFile));
        QVERIFY(window->ButtonAbort->isEnabled());
        QVERIFY(!window->TabSheetSingleFile->LabeledEditsfcFile->isEnabled());

        window->RzPageControl1->setCurrentIndex(PageBenchmark);
        QCOMPARE(window->RzPageControl1->currentIndex(), int(PageSingleFile));
        QCOMPARE(FRecorder.Beeps, 1);

        QTest::mouseClick(window->ButtonAbort, Qt::LeftButton);
        QVERIFY(window->AbortRequested());
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
        QVERIFY(report.isEmpty());
        QCOMPARE(window->FRsfcProgress->LabelTaskStatus->text(), QStringLiteral("Done."));
        QVERIFY(window->TabSheetSingleFile->LabeledEditsfcFile->isEnabled());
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
        const QString folder = test::NewTestFolder(FDir) + u'/';
        test::WriteAll(folder + QStringLiteral("a.bin"), "abc");
        test::WriteAll(folder + QStringLiteral("checksums.md5"), "900150983cd24fb0d6963f7d28e17f72 *a.bin\r\n");
        const auto window = NewWindow();
        window->RzPageControl1->setCurrentIndex(page);
        window->TabSheetSingleFile->LabeledEditsfcFile->setText(folder + QStringLiteral("a.bin"));
        window->TabSheetCreateDigest->EditCDFolderPath->setText(folder);
        window->TabSheetCreateDigest->CheckBoxCDOutput->setChecked(false);
        window->TabSheetTestDigest->LabeledEditTestDigestFile->setText(folder + QStringLiteral("checksums.md5"));
        window->TabSheetCreateApplet->ProgramFolder = QStringLiteral(CORVA_PROGRAM_DIR);
        window->TabSheetCreateApplet->LabeledEditVLPath->setText(folder);
        window->UpdateControls();
        QString report;
        CaptureReport(*window, report);
        {
            const TNoWorkerThreads noWorkers;
            QTest::mouseClick(window->ButtonGo, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 10000);
        }
        QCOMPARE(FRecorder.Messages, QStringList{ThreadStartErrorText});
        QVERIFY(report.isEmpty());
        QVERIFY(!window->ButtonAbort->isEnabled());
        QVERIFY(window->ButtonGo->isEnabled());
    }

    void closingWhileRunningEndsTheWorkersAndSavesTheSettings()
    {
        const QString path = WriteFile(QStringLiteral("big2.bin"), QByteArray(64 << 20, 'y'));
        {
            const auto window = NewWindow();
            window->RzPageControl1->setCurrentIndex(PageSingleFile);
            window->TabSheetSingleFile->LabeledEditsfcFile->setText(path);
            window->TabSheetSingleFile->FRsfcHashBoxMethods->SetSelectedMethods(hash::MethodBit(hash::THashMethod::SHA1));
            window->UpdateControls();
            QTest::mouseClick(window->ButtonGo, Qt::LeftButton);
            QCOMPARE(window->RunningTask(), std::uint8_t(TaskSingleFile));
            window->close();
            QVERIFY(!window->TabSheetSingleFile->WorkSFC.Pool.IsRunning());
        }
        // The next start comes back to the same page, file and methods.
        const auto again = NewWindow();
        QCOMPARE(again->RzPageControl1->currentIndex(), int(PageSingleFile));
        QCOMPARE(again->TabSheetSingleFile->LabeledEditsfcFile->text(), path);
        QCOMPARE(again->TabSheetSingleFile->FRsfcHashBoxMethods->GetSelectedMethods(), hash::MethodBit(hash::THashMethod::SHA1));
        QSettings store(FStorePath, QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("ActivePageIndex")).toInt(), int(PageSingleFile));
    }
};

QTEST_MAIN(FormMainTest)
#include "FormMainTest.moc"
