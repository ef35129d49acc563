// The Create Verilet Applet page: the folder it prepares passes and fails in
// the applet exactly as its files do; its paths, refusals and Abort.
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/FormReport.h"
#include "app/FrameProgress.h"
#include "app/PageCreateApplet.h"
#include "applet/FormApplet.h"
#include "support/RecordingMessages.h"
#include "support/WaitFor.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace corva;

namespace {

using test::ReadAll;
using test::WriteAll;

using TRecorder = test::TRecordingMessages;

// The digits come out in lower case, and the tests compare them as plain text, so the page must
// write lower-case hashes. For "abc" with MD5 this gives the 32 characters 9001...7f72.
QString Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex());
}

// The digest's lines that are not comments.
QStringList EntryLines(const QString& digest)
{
    // Splitting on CR LF checks the line ends too: a digest with bare line feeds would stay one
    // long string and match no expected entry. Skipping empty parts drops the piece after the last
    // line end.
    QStringList lines = QString::fromUtf8(ReadAll(digest)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) { return line.startsWith(u';'); });
    return lines;
}

// Tells whether a path still holds the same file, which a comparison of contents cannot show after
// a file is replaced by an identical copy. Gives 0 when stat fails.
ino_t Inode(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The reference copy: tests compare the prepared applet with its bytes and expect its path in the
// copy error.
const QString kBuiltApplet = QStringLiteral(CORVA_PROGRAM_DIR "/") + VeriletFileName();
const QString kQuestion = QStringLiteral("\r\rWould you like to view the digest file?");
const QString kCaption = QStringLiteral("Verilet applet and digest creation complete.");

} // namespace

class CreateAppletPageTest : public QObject {
    Q_OBJECT

private:
    // Holds the settings stores and the test folders, and removes them when the test object goes.
    QTemporaryDir FDir;
    // Stands in for the message boxes. Its Answer is the reply to the digest question: false
    // declines, true asks for the report.
    TRecorder FRecorder;
    QString FStorePath;

    // Reads the store at FStorePath, so a test that needs stored settings must write them before
    // this call. The program folder is pointed at the build's folder here; a test can set another
    // one afterwards.
    std::unique_ptr<TFormMain> NewWindow()
    {
        auto window = test::NewMainWindow(FStorePath);
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(PageCreateApplet);
        ui.PageCreateApplet->SetProgramFolder(QStringLiteral(CORVA_PROGRAM_DIR));
        return window;
    }

    // A fresh folder for the current test row, ending in "/".
    QString NewFolder() { return test::NewTestFolder(FDir) + u'/'; }

    // Presses Go for folder with the page's method and waits for the end.
    static void Run(TFormMain& window, const QString& folder)
    {
        // The check macros return from Run alone. After a failed one the test counts as failed,
        // but the calling test still goes on with its next statement.
        const test::TFormMainView ui(window);
        const TPageCreateApplet& page = *ui.PageCreateApplet;
        ui.EditAppletFolder->setText(folder);
        // Go follows the folder text when the controls are updated. Calling the update here avoids
        // waiting for an idle moment before the click.
        window.UpdateControls();
        QVERIFY(ui.ButtonGo->isEnabled());
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        // The wait keeps handling events, which the task needs to finish. The cast gives both
        // sides one type, as the comparison macro requires.
        QTRY_COMPARE_WITH_TIMEOUT(window.RunningTask(), std::uint8_t(TaskNone), 30000);
        QVERIFY(!page.IsBusy());
        QCOMPARE(ui.FrameCreateAppletProgress->StatusText(), QStringLiteral("Done."));
    }

    // Verilet started from folder, run to its end.
    static void Verify(verilet::TFormApplet& form)
    {
        form.show();
        // Both conditions count: the result is read only once the form reports the end and is no
        // longer busy.
        QVERIFY(test::WaitFor([&] { return form.Finished() && !form.IsBusy(); }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QVERIFY2(QFileInfo(kBuiltApplet).isExecutable(), qPrintable(kBuiltApplet));
        // Installed before the first window exists, so that no refusal or question opens a real
        // box and stalls the test.
        SetMessageLayer(&FRecorder);
    }

    void init()
    {
        FStorePath = FDir.filePath(QStringLiteral("store-%1.ini").arg(QLatin1String(QTest::currentTestFunction())));
        // Rows of one test function share a store name, so the file left by the previous row is
        // removed to start from defaults.
        QFile::remove(FStorePath);
        FRecorder.Messages.clear();
        FRecorder.Captions.clear();
        FRecorder.Answer = false;
    }

    // The layer holds a plain pointer to FRecorder, a member of this object, so it is taken back
    // before the object goes.
    void cleanupTestCase() { SetMessageLayer(nullptr); }

    // A stored method outside the catalogue gives MD5, in plain md5sum lines.
    void preparesAFolderTheAppletPasses()
    {
        {
            // The inner block ends before the window is made: the store writes its values to disk
            // on destruction, and only then can the window read the 99.
            QSettings store(FStorePath, QSettings::IniFormat);
            TSettings stored;
            stored.AppletMethod = 99;
            SaveSettings(stored, store);
        }
        const QString folder = NewFolder();
        WriteAll(folder + QStringLiteral("a.txt"), "abc");
        WriteAll(folder + QStringLiteral("sub/b.txt"), "hello");
        WriteAll(folder + QStringLiteral("checksums.cvn"), "old digest");

        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        QCOMPARE(ui.ComboBoxAppletMethod->currentText(), QStringLiteral("MD5"));
        Run(*window, folder);

        // The recorder declines the question, so this single message is the whole conversation and
        // no report window has to be closed.
        QCOMPARE(FRecorder.Messages, QStringList{QStringLiteral("Operation completed with no errors.") + kQuestion});
        QCOMPARE(FRecorder.Captions, QStringList{kCaption});
        QVERIFY(QFileInfo(folder + VeriletFileName()).isExecutable());
        QCOMPARE(ReadAll(folder + VeriletFileName()), ReadAll(kBuiltApplet));

        // The applet is listed, the digest itself is not.
        QStringList entries = EntryLines(folder + QStringLiteral("checksums.cvn"));
        // Both lists are sorted because the order of the entries is not under test here.
        entries.sort();
        QStringList expected{Hex("abc", QCryptographicHash::Md5) + QStringLiteral(" *a.txt"),
            Hex("hello", QCryptographicHash::Md5) + QStringLiteral(" *sub/b.txt"),
            Hex(ReadAll(kBuiltApplet), QCryptographicHash::Md5) + QStringLiteral(" *") + VeriletFileName()};
        expected.sort();
        QCOMPARE(entries, expected);
        QVERIFY(ReadAll(folder + QStringLiteral("checksums.cvn")).endsWith("; 3 files hashed.\r\n"));

        {
            // The form is confined to a block so that it is gone before b.txt changes; a second
            // form then reads the folder afresh.
            verilet::TFormApplet applet(folder);
            Verify(applet);
            QCOMPARE(test::Find<QLabel>(applet, "LabelStatus")->text(),
                QStringLiteral("Testing completed. EVERY FILE IS OK."));
            QCOMPARE(applet.FRun.Tested().Passed, 3);
        }
        // One letter changes and the length stays 5, so just the checksum can reveal it. Of three
        // entries two still pass, giving 1 error and Passed 2.
        WriteAll(folder + QStringLiteral("sub/b.txt"), "hellO");
        {
            verilet::TFormApplet applet(folder);
            Verify(applet);
            QCOMPARE(test::Find<QLabel>(applet, "LabelStatus")->text(), QStringLiteral("Testing completed. 1 ERRORS."));
            QCOMPARE(applet.FRun.Tested().Passed, 2);
            QVERIFY(test::Find<QPlainTextEdit>(applet, "TextReport")
                        ->toPlainText()
                        .contains(QStringLiteral("\n1 FILES FAILED CHECKSUM TEST:\n\t")
                            + QDir::toNativeSeparators(QStringLiteral("sub/b.txt")) + u'\n'));
        }
        // Closing saves the settings, so the store is read back after it. The 99 must have given
        // way to 4, the stored value for the MD5 that was shown.
        window->close();
        QSettings store(FStorePath, QSettings::IniFormat);
        TSettings saved;
        LoadSettings(saved, store);
        QCOMPARE(saved.AppletMethod, 4);
    }

    // Corvane's own folder keeps its applet untouched; other methods name
    // themselves in each line; Yes shows the report.
    void ownFolderAndNamedMethod()
    {
        const QString folder = NewFolder();
        QVERIFY(QFile::copy(kBuiltApplet, folder + VeriletFileName()));
        WriteAll(folder + QStringLiteral("x.bin"), QByteArray(300000, 'x'));
        // Taken before the run. Replacing the applet with a new file would change this number even
        // if the bytes were equal.
        const ino_t applet = Inode(folder + VeriletFileName());

        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        TPageCreateApplet& page = *ui.PageCreateApplet;
        // Overrides the folder set by NewWindow, making the source and the destination of the copy
        // the same file.
        page.SetProgramFolder(folder);
        ui.ComboBoxAppletMethod->setCurrentText(QStringLiteral("SHA256"));
        FRecorder.Answer = true;
        QString report;
        // Yes brings up the report while Run is still working, so the timer must be started first.
        // Every 10 ms it looks for the visible report, keeps its text and closes it from inside
        // the event loop.
        auto* timer = new QTimer(window.get());
        connect(timer, &QTimer::timeout, window.get(), [&] {
            if (window->FormReport()->isVisible()) {
                report = test::Find<QPlainTextEdit>(*window->FormReport(), "TextReport")->toPlainText();
                window->FormReport()->reject();
            }
        });
        timer->start(10);
        Run(*window, folder);

        QCOMPARE(Inode(folder + VeriletFileName()), applet);
        const QString xLine
            = Hex(QByteArray(300000, 'x'), QCryptographicHash::Sha256) + QStringLiteral(" ?SHA256*x.bin");
        QVERIFY(EntryLines(folder + QStringLiteral("checksums.cvn")).contains(xLine));
        // The report separates lines with bare line feeds and puts an empty line before the
        // footer. The count of 2 is x.bin and the applet.
        const QStringList shown = report.split(u'\n');
        QVERIFY(shown.contains(xLine));
        QCOMPARE(shown.last(), QStringLiteral("; 2 files hashed."));
        QCOMPARE(shown.at(shown.size() - 2), QString());
    }

    void computesThePaths_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("files");
        QTest::addColumn<bool>("goEnabled");
        const QString inData
            = QStringLiteral("/data/x/") + VeriletFileName() + QStringLiteral("\n/data/x/checksums.cvn");
        // With no folder the names stand alone and Go stays off. The other rows enable Go without
        // /data/x having to exist, since a missing folder is refused at the click.
        QTest::newRow("empty") << QString() << VeriletFileName() + QStringLiteral("\nchecksums.cvn") << false;
        QTest::newRow("absolute") << QStringLiteral("/data/x") << inData << true;
        QTest::newRow("absolute, separator") << QStringLiteral("/data/x/") << inData << true;
        QTest::newRow("relative: from the root") << QStringLiteral("data/x") << inData << true;
    }

    void computesThePaths()
    {
        QFETCH(QString, typed);
        QFETCH(QString, files);
        QFETCH(bool, goEnabled);
        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.EditAppletFolder->setText(typed);
        window->UpdateControls();
        QCOMPARE(ui.LabelAppletFiles->text(), files);
        QCOMPARE(ui.ButtonGo->isEnabled(), goEnabled);
    }

    void refusesWithoutChangingAnything_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::newRow("no applet beside Corvane") << QStringLiteral("source");
        QTest::newRow("no such folder") << QStringLiteral("folder");
        QTest::newRow("copy fails") << QStringLiteral("copy");
    }

    void refusesWithoutChangingAnything()
    {
        QFETCH(QString, case_);
        const QString folder = NewFolder();
        WriteAll(folder + QStringLiteral("checksums.cvn"), "old digest");
        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        TPageCreateApplet& page = *ui.PageCreateApplet;
        QString target = folder;
        QString expected;
        if (case_ == QLatin1String("source")) {
            // The folder "empty" is not created, so no applet can be found there. The expected
            // message also shows that the page adds the missing separator.
            page.SetProgramFolder(folder + QStringLiteral("empty"));
            expected = QStringLiteral("Source %1 file does not exist:\r").arg(VeriletFileName()) + folder
                + QStringLiteral("empty/") + VeriletFileName();
        } else if (case_ == QLatin1String("folder")) {
            target = folder + QStringLiteral("missing/");
            expected = QStringLiteral("Folder not found:\r") + target;
        } else {
            // A folder where the applet goes cannot be replaced by a copy.
            QDir().mkpath(folder + VeriletFileName());
            expected = QStringLiteral("Error: Unable to copy Verilet applet to specified path.\rSource: ")
                + kBuiltApplet + QStringLiteral("\rDestination: ") + folder + VeriletFileName();
        }
        ui.EditAppletFolder->setText(target);
        window->UpdateControls();
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        // There is no wait after the click: the refusal must be given within it. In the copy case
        // this also shows that the applet is copied before the digest is touched.
        QCOMPARE(FRecorder.Messages, QStringList{expected});
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskNone));
        QCOMPARE(ReadAll(folder + QStringLiteral("checksums.cvn")), QByteArray("old digest"));
        QCOMPARE(ui.EditAppletFolder->text(), target);
    }

    // Abort while hashing: the applet stays, the old digest is kept.
    void abortKeepsTheOldDigest()
    {
        const QString folder = NewFolder();
        for (int i = 0; i < 3; ++i) {
            WriteAll(folder + QStringLiteral("big%1").arg(i), QByteArray(8 << 20, 'x'));
        }
        WriteAll(folder + QStringLiteral("checksums.cvn"), "old digest");
        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        TPageCreateApplet& page = *ui.PageCreateApplet;
        ui.ComboBoxAppletMethod->setCurrentText(QStringLiteral("MD2")); // slow: still hashing at the abort
        ui.EditAppletFolder->setText(folder);
        window->UpdateControls();
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        // Hashing starts after the applet has been copied, so an abort from here on must leave the
        // applet in place, as checked below.
        QVERIFY(test::WaitFor([&] { return page.Work().Run.IsHashing(); }));
        QVERIFY(ui.ButtonAbort->isEnabled());
        QTest::mouseClick(ui.ButtonAbort, Qt::LeftButton);
        // Abort is a request: the click returns while a worker may still be busy, so the end of
        // the task is awaited before the files are checked.
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 30000);
        QVERIFY(FRecorder.Messages.isEmpty());
        QVERIFY(QFileInfo(folder + VeriletFileName()).isExecutable());
        QCOMPARE(ReadAll(folder + QStringLiteral("checksums.cvn")), QByteArray("old digest"));
        QCOMPARE(ui.FrameCreateAppletProgress->StatusText(), QStringLiteral("Aborted."));
        QVERIFY(ui.EditAppletFolder->isEnabled());
    }
};

// Makes the main function with the application object that widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(CreateAppletPageTest)
#include "CreateAppletPageTest.moc"
