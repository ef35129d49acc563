// The Create Digest page: the digest it writes and shows, its refusals,
// Abort at each stage, and the output name that follows the choice.
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/FormReport.h"
#include "app/FrameProgress.h"
#include "app/PageCreateDigest.h"
#include "cli/CliMain.h"
#include "formats/DigestFormat.h"
#include "pipeline/DigestTasks.h"
#include "support/RecordingMessages.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corva;

namespace {

using test::CaptureReport;
using test::ReadAll;
using test::WriteAll;

using TRecorder = test::TRecordingMessages;

// The time that the pinned clock reports, which makes the date line of the digest header
// predictable.
const QDateTime kPinned(QDate(2026, 12, 16), QTime(9, 30, 15));

} // namespace

class CreateDigestPageTest : public QObject {
    Q_OBJECT

private:
    // Removed with everything in it when the test object goes, so tests that take away permissions
    // or build very deep folders must undo that themselves.
    QTemporaryDir FDir;
    // Takes the messages in place of real boxes, which would wait for a click.
    TRecorder FRecorder;
    QString FStorePath;

    // Settings come from the store at FStorePath. Two windows made in one test therefore share
    // what the first one saved.
    std::unique_ptr<TFormMain> NewWindow()
    {
        auto window = test::NewMainWindow(FStorePath);
        test::TFormMainView(*window).TabsPages->setCurrentIndex(PageCreateDigest);
        return window;
    }

    // A fresh folder for the current test row.
    QString NewFolder() { return test::NewTestFolder(FDir); }

    // a.txt, then sub/b.txt: the order the scan lists them in.
    static void SmallTree(const QString& folder)
    {
        // The contents matter as much as the names: the hashes in digestOfATree_data belong to
        // "abc" and "hello".
        WriteAll(folder + QStringLiteral("/a.txt"), "abc");
        WriteAll(folder + QStringLiteral("/sub/b.txt"), "hello");
    }

    // Sets the folder and the choice, lets the idle update name the output,
    // presses Go and waits for the run to end.
    void Run(TFormMain& window, const QString& folder, int choice, QString* report = nullptr)
    {
        // A failed check returns from Run and not from the calling test, which is marked as failed
        // but continues.
        const test::TFormMainView ui(window);
        const TPageCreateDigest& page = *ui.PageCreateDigest;
        ui.EditFolderPath->setText(folder);
        ui.ComboBoxDigestType->setCurrentIndex(choice);
        // With Auto Name on, this puts the name for the choice into the output field, such as the
        // folder plus checksums.md5 for choice 0. With it off, the name set by the test stays.
        window.UpdateControls();
        QVERIFY(ui.ButtonGo->isEnabled());
        QString ignored;
        // Set up before the click because the report can appear during the wait below. A caller
        // that passes null still gets it captured, into a string nobody reads.
        CaptureReport(window, report != nullptr ? *report : ignored);
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.RunningTask(), std::uint8_t(TaskNone), 20000);
        QVERIFY(!page.IsBusy());
        // "Done.", or what failed: never "Done." for a digest not written.
        const QString status = ui.FrameCreateDigestProgress->StatusText();
        // Both outcomes are let through because failedWritingShowsNoListing uses this method too;
        // each test checks its own messages and files.
        QVERIFY2(status == QStringLiteral("Done.") || status.startsWith(QStringLiteral("Cannot create file")),
            qPrintable(status));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        SetMessageLayer(&FRecorder);
        // Must come before the first digest is written, since digestOfATree compares the date line
        // exactly.
        SetClock([] { return kPinned; });
    }

    void init()
    {
        FStorePath = FDir.filePath(QStringLiteral("store-%1.ini").arg(QLatin1String(QTest::currentTestFunction())));
        // Without this, a later row of the same test function would start with the choice and
        // controls saved by an earlier one.
        QFile::remove(FStorePath);
        FRecorder.Messages.clear();
        FRecorder.Beeps = 0;
    }

    void cleanupTestCase()
    {
        // The recorder is a member of this object and the layer keeps its address, so it is
        // withdrawn first. The pinned clock is withdrawn with it.
        SetMessageLayer(nullptr);
        SetClock({});
    }

    void controlsAndDefaults()
    {
        // The store was just removed by init, so what the window shows here are the defaults.
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        TPageCreateDigest& page = *ui.PageCreateDigest;
        // The list follows DigestOptions position by position. The other tests rely on that when
        // they pass a choice as a number.
        QCOMPARE(ui.ComboBoxDigestType->count(), int(DigestOptions().size()));
        QCOMPARE(ui.ComboBoxDigestType->itemText(1), DigestOptions()[1].Caption);
        QCOMPARE(ui.ComboBoxDigestType->currentIndex(), 0);
        QCOMPARE(ui.TabsSource->count(), 1);
        QCOMPARE(ui.TabsSource->tabText(0), QStringLiteral("Checksum Digest for Files in a Folder"));
        QVERIFY(ui.CheckBoxRecurse->isChecked());
        QVERIFY(!ui.CheckBoxFullPaths->isChecked());
        QVERIFY(ui.CheckBoxOutput->isChecked());
        QVERIFY(ui.ActionAutoName->isChecked());
        QVERIFY(ui.LabelOutputFileExists->isHidden());
        QCOMPARE(ui.EditFolderPath->placeholderText(), QStringLiteral("Enter folder path or drag from Explorer."));
        QCOMPARE(ui.FrameCreateDigestProgress, test::Find<TFrameProgress>(page, "FrameCreateDigestProgress"));
        // Go needs a folder.
        window->UpdateControls();
        QVERIFY(!ui.ButtonGo->isEnabled());
    }

    void choiceAndControlsPersist()
    {
        const QString folder = NewFolder();
        {
            const auto window = NewWindow();
            const test::TFormMainView ui(*window);
            ui.ComboBoxDigestType->setCurrentIndex(2);
            // The choice reaches the settings at once, without waiting for the window to close.
            QCOMPARE(window->Settings().DigestStyle, 2);
            ui.EditFolderPath->setText(folder);
            ui.CheckBoxRecurse->setChecked(false);
            ui.CheckBoxFullPaths->setChecked(true);
            // Auto Name goes off before the name is set; while it is on, an update of the controls
            // would replace the name with one built from the folder.
            ui.ActionAutoName->setChecked(false);
            ui.EditOutputFileName->setText(QStringLiteral("/elsewhere/x.sha1"));
            // Closing saves the controls. The block then destroys this window before the next one
            // reads the same store.
            window->close();
        }
        const auto again = NewWindow();
        const test::TFormMainView againUi(*again);
        QCOMPARE(againUi.ComboBoxDigestType->currentIndex(), 2);
        QCOMPARE(againUi.EditFolderPath->text(), folder);
        QVERIFY(!againUi.CheckBoxRecurse->isChecked());
        QVERIFY(againUi.CheckBoxFullPaths->isChecked());
        QVERIFY(!againUi.ActionAutoName->isChecked());
        QCOMPARE(againUi.EditOutputFileName->text(), QStringLiteral("/elsewhere/x.sha1"));

        // A stored position outside the list shows the first choice.
        {
            // Written over the saved 2 in its own block, so the value is on disk before the third
            // window loads it.
            QSettings store(FStorePath, QSettings::IniFormat);
            store.setValue(QStringLiteral("CDDigestStyle"), 99);
        }
        const auto third = NewWindow();
        const test::TFormMainView thirdUi(*third);
        QCOMPARE(thirdUi.ComboBoxDigestType->currentIndex(), 0);
    }

    void digestOfATree_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("fullPaths");
        QTest::addColumn<bool>("output");
        QTest::addColumn<QString>("fileName");
        // Entry lines with %1 for the name prefix, a.txt then sub/b.txt.
        QTest::addColumn<QStringList>("entries");
        // These two MD5 values serve four rows, since only the layout of the line differs between
        // the md5sum and the fcmd5 form.
        const QString md5a = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
        const QString md5b = QStringLiteral("5d41402abc4b2a76b9719d911017c592");
        const QStringList md5sum{md5a + QStringLiteral(" *%1a.txt"), md5b + QStringLiteral(" *%1sub/b.txt")};
        QTest::newRow("md5") << 0 << false << true << QStringLiteral("checksums.md5") << md5sum;
        QTest::newRow("md5 full paths") << 0 << true << true << QStringLiteral("checksums.md5") << md5sum;
        // Output is off in this row, so the file name is that of the old digest, which is then
        // hashed as an ordinary file.
        QTest::newRow("md5 listing only") << 0 << false << false << QStringLiteral("checksums.md5") << md5sum;
        // This form puts the name first and the checksum last, the reverse of the other rows.
        QTest::newRow("sfv") << 1 << false << true << QStringLiteral("checksums.sfv")
                             << QStringList{QStringLiteral("%1a.txt 352441c2"), QStringLiteral("%1sub/b.txt 3610a686")};
        QTest::newRow("sha1sum") << 2 << false << true << QStringLiteral("checksums.sha1")
                                 << QStringList{QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d *%1a.txt"),
                                        QStringLiteral("aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d *%1sub/b.txt")};
        QTest::newRow("fcmd5") << 3 << true << true << QStringLiteral("FCMD5-sums.MD5")
                               << QStringList{md5a + QStringLiteral("|%1a.txt"), md5b + QStringLiteral("|%1sub/b.txt")};
        // The extended form names its method in each line, between the hash and the file name, so
        // the reader need not guess it from the length.
        QTest::newRow("sha256 extended")
            << 9 << false << true << QStringLiteral("checksums.cvn")
            << QStringList{
                   QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad ?SHA256*%1a.txt"),
                   QStringLiteral(
                       "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824 ?SHA256*%1sub/b.txt")};
    }

    void digestOfATree()
    {
        QFETCH(int, choice);
        QFETCH(bool, fullPaths);
        QFETCH(bool, output);
        QFETCH(QString, fileName);
        QFETCH(QStringList, entries);
        const QString folder = NewFolder();
        SmallTree(folder);
        // The typed folder has no separator at its end and the normalized one does, which is why a
        // file name can be appended directly.
        const QString normal = NormalizeFolder(folder);
        const QString digest = normal + fileName;
        // An older digest of the same name: replaced when writing, never listed;
        // hashed like any file when nothing is written.
        const QByteArray old("; an older digest\r\n");
        WriteAll(digest, old);

        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        // Two workers may finish in either order, yet the lines below are compared in sequence:
        // the digest must keep the order of the scan.
        window->Settings().ThreadCount = 2;
        ui.CheckBoxFullPaths->setChecked(fullPaths);
        ui.CheckBoxOutput->setChecked(output);
        QString report;
        Run(*window, folder, choice, &report);
        QVERIFY2(FRecorder.Messages.isEmpty(), qPrintable(FRecorder.Messages.join(u'|')));
        // A run that starts rewrites the typed folder in its normalized form; a refused one leaves
        // it as typed, as refusals checks.
        QCOMPARE(ui.EditFolderPath->text(), normal);
        QCOMPARE(ui.EditOutputFileName->text(), digest);

        const QString prefix = fullPaths ? normal : QString();
        QStringList expected;
        for (const QString& entry : entries) {
            // With an empty prefix "%1a.txt" becomes "a.txt"; with full paths it becomes the
            // normalized folder followed by "a.txt".
            expected << entry.arg(prefix);
        }
        QStringList header = ChecksumsHeader(QStringLiteral("; ")).split(QStringLiteral("\r\n"));
        QCOMPARE(header.size(), 4); // three lines and the empty line after them
        QCOMPARE(header[2], QStringLiteral("; ") + FormatLocalDateTime(kPinned));

        if (output) {
            QStringList lines = QString::fromUtf8(ReadAll(digest)).split(QStringLiteral("\r\n"));
            // Eight pieces: 4 from the header, 2 entries, the footer and the empty piece after the
            // last line end. The report below also has eight, but its empty line stands before the
            // footer and nothing follows the footer.
            QCOMPARE(lines, (header + expected + QStringList{QStringLiteral("; 2 files hashed."), QString()}));
            QCOMPARE(
                report.split(u'\n'), (header + expected + QStringList{QString(), QStringLiteral("; 2 files hashed.")}));
        } else {
            QCOMPARE(ReadAll(digest), old);
            // The old digest is listed between a.txt and sub/b.txt.
            const QStringList lines = report.split(u'\n');
            // 4 header pieces, 3 entries, an empty line and the footer make 9. The entries are
            // therefore at positions 4, 5 and 6.
            QCOMPARE(lines.size(), header.size() + 3 + 2);
            QCOMPARE(lines[header.size()], expected[0]);
            QVERIFY(lines[header.size() + 1].endsWith(fileName));
            QCOMPARE(lines[header.size() + 2], expected[1]);
            QCOMPARE(lines.last(), QStringLiteral("; 3 files hashed."));
        }
        // Nothing else was left in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    void emptyFolderWritesNothing()
    {
        const QString folder = NewFolder();
        // A folder inside the folder must not count as something found.
        QDir().mkpath(folder + QStringLiteral("/empty-sub"));
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        QString report;
        // Output is ticked by default, so a digest would be written here if an empty result were
        // not handled apart. The status still ends as "Done.", which Run checks.
        Run(*window, folder, 0, &report);
        QCOMPARE(FRecorder.Messages, QStringList{QStringLiteral("No files found.")});
        QVERIFY(report.isEmpty());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // Refused before anything starts: nothing is written and the run that
    // did not happen is not called done.
    void refusals_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QString>("message"); // %1: the folder
        // A valid output name is given here so that the missing folder is the sole reason to
        // refuse.
        QTest::newRow("missing folder") << false << QStringLiteral("x.md5") << QStringLiteral("Folder not found:\r%1");
        QTest::newRow("empty output name")
            << true << QString() << QStringLiteral("Please enter a name for the output file.");
        // Two spaces must be treated like no name at all, not as a file called by spaces.
        QTest::newRow("blank output name")
            << true << QStringLiteral("  ") << QStringLiteral("Please enter a name for the output file.");
    }

    void refusals()
    {
        QFETCH(bool, folderExists);
        QFETCH(QString, outputName);
        QFETCH(QString, message);
        const QString folder = folderExists ? NewFolder() : FDir.filePath(QStringLiteral("no-such-folder"));
        if (folderExists) {
            SmallTree(folder);
        }
        // Hidden entries are included so that a temporary file with a leading dot would also be
        // noticed.
        const QStringList before
            = folderExists ? QDir(folder).entryList(QDir::AllEntries | QDir::Hidden) : QStringList();
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.EditFolderPath->setText(folder);
        ui.CheckBoxOutput->setChecked(true);
        // With Auto Name on, the update below would fill in a standard name and the empty-name
        // rows could not be refused.
        ui.ActionAutoName->setChecked(false);
        ui.EditOutputFileName->setText(outputName);
        window->UpdateControls();
        // Read before the click: a refusal must leave this text as it was, whatever it says.
        const QString status = ui.FrameCreateDigestProgress->StatusText();
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        // Only the folder message has a place for an argument; calling arg on the others would
        // make Qt print a warning. The comparison follows the click directly, so the refusal has
        // to come before any task starts.
        QCOMPARE(FRecorder.Messages, QStringList{message.contains(u'%') ? message.arg(folder) : message});
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskNone));
        QCOMPARE(ui.EditFolderPath->text(), folder);
        QCOMPARE(ui.FrameCreateDigestProgress->StatusText(), status);
        if (folderExists) {
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), before);
        }
    }

    void failedWritingShowsNoListing()
    {
        const QString folder = NewFolder();
        SmallTree(folder);
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.ActionAutoName->setChecked(false);
        // The parent folder does not exist, so the file cannot be created. Auto Name is off,
        // otherwise the update in Run would replace this path with a valid one.
        const QString target = folder + QStringLiteral("/no-such-sub/x.md5");
        ui.EditOutputFileName->setText(target);
        QString report;
        Run(*window, folder, 0, &report);
        QCOMPARE(FRecorder.Messages.size(), 1);
        QVERIFY2(FRecorder.Messages[0].contains(QStringLiteral("x.md5")), qPrintable(FRecorder.Messages[0]));
        // The listing is held back although the files could be hashed, so that it cannot be
        // mistaken for a digest that was saved.
        QVERIFY(report.isEmpty());
        QVERIFY(!QFileInfo::exists(target));
    }

    void unreplaceableDigestStopsBeforeStarting()
    {
        if (::geteuid() == 0) {
            QSKIP("the superuser may write anywhere");
        }
        const QString folder = NewFolder();
        SmallTree(folder);
        const QString digest = folder + QStringLiteral("/checksums.md5");
        WriteAll(digest, "old");
        // Without write permission on the folder its entries cannot be replaced, even though the
        // digest file itself still has its own permissions.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.ActionAutoName->setChecked(false);
        ui.EditOutputFileName->setText(digest);
        ui.EditFolderPath->setText(folder);
        window->UpdateControls();
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        // Given back before the checks, because a failed check leaves the function and the
        // temporary folder could then not be removed.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(FRecorder.Messages, QStringList{QStringLiteral("Error: Unable to replace existing file:\r") + digest});
        // Checked without waiting: the refusal belongs to the click, before files are scanned or
        // hashed.
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskNone));
        QCOMPARE(ReadAll(digest), QByteArray("old"));
    }

    // The rows cross two questions: which stage is interrupted, and whether Abort or the
    // destruction of the window does it. The old digest must survive in all four.
    void abortKeepsTheOldDigest_data()
    {
        QTest::addColumn<bool>("duringHashing");
        QTest::addColumn<bool>("destroyWindow");
        QTest::newRow("during the scan") << false << false;
        QTest::newRow("during hashing") << true << false;
        QTest::newRow("window destroyed during the scan") << false << true;
        QTest::newRow("window destroyed during hashing") << true << true;
    }

    void abortKeepsTheOldDigest()
    {
        QFETCH(bool, duringHashing);
        QFETCH(bool, destroyWindow);
        const QString folder = NewFolder();
        // MD2 is slow enough that these files keep a worker busy for a while.
        for (int i = 0; i < 6; ++i) {
            // Each file holds 4 << 20 = 4194304 bytes, filled with a letter from 'a' to 'f'.
            WriteAll(folder + QStringLiteral("/big%1.bin").arg(i), QByteArray(4 << 20, char('a' + i)));
        }
        for (int i = 0; i < 200; ++i) {
            WriteAll(folder + QStringLiteral("/small/f%1.txt").arg(i), QByteArray::number(i));
        }
        const QString digest = NormalizeFolder(folder) + QStringLiteral("checksums.cvn");
        const QByteArray old("; an older digest\r\nabc ?MD2*x\r\n");
        WriteAll(digest, old);
        // Taken after the old digest is written, so the later comparisons expect the digest itself
        // but no additional file.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        // A single worker has to take the six large files one after another, which leaves time to
        // interrupt the hashing.
        window->Settings().ThreadCount = 1;
        TPageCreateDigest& page = *ui.PageCreateDigest;
        ui.EditFolderPath->setText(folder);
        // Guards the number 6 used below: if the list were reordered, a faster method could finish
        // before the abort.
        QVERIFY(ui.ComboBoxDigestType->itemText(6).startsWith(QStringLiteral("MD2 ")));
        ui.ComboBoxDigestType->setCurrentIndex(6);
        window->UpdateControls();
        QCOMPARE(ui.EditOutputFileName->text(), digest);
        // The window is not shown in this test, so isVisible would be false. This asks whether the
        // label would show if its page did.
        QVERIFY(ui.LabelOutputFileExists->isVisibleTo(&page));
        QString report;
        CaptureReport(*window, report);
        // click() runs no events between Go and Abort: the scan cannot have
        // been handed over yet.
        ui.ButtonGo->click();
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskCreateDigest));
        QVERIFY(!ui.EditFolderPath->isEnabled());
        if (duringHashing) {
            // This wait handles events, which lets the finished scan be handed over and hashing
            // begin. The other branch runs no events and so still finds the listing under way.
            QTRY_VERIFY_WITH_TIMEOUT(page.Work().Run.IsHashing(), 20000);
            QVERIFY(!page.Work().Run.IsListing());
        } else {
            QVERIFY(page.Work().Run.IsListing());
        }
        if (destroyWindow) {
            // The page waits for its scanner and workers as it goes.
            window.reset();
            QCOMPARE(ReadAll(digest), old);
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            return;
        }
        QVERIFY(ui.ButtonAbort->isEnabled());
        ui.ButtonAbort->click();
        // The worker stops some time after the click, so the idle state, the status and the files
        // are checked once the task has ended.
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
        QVERIFY(!page.IsBusy());
        QVERIFY(!page.Work().Run.IsRunning());
        QCOMPARE(ui.FrameCreateDigestProgress->StatusText(), QStringLiteral("Aborted."));
        QVERIFY(report.isEmpty());
        // An abort asked for by the user is reported in the status line and by no message or
        // report.
        QVERIFY(FRecorder.Messages.isEmpty());
        QCOMPARE(ReadAll(digest), old);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QVERIFY(ui.EditFolderPath->isEnabled());
    }

    void unreadableFileGivesTheWarningFooter()
    {
        // Write-only for every user, the superuser included.
        const QString target = QStringLiteral("/proc/sys/vm/drop_caches");
        if (!QFileInfo::exists(target)) {
            QSKIP("needs /proc/sys/vm/drop_caches");
        }
        const QString folder = NewFolder();
        SmallTree(folder);
        // The scan finds the link as a file named c.bin, but reading it fails. This produces a
        // file that is found and not hashed, even for the superuser.
        QVERIFY(QFile::link(target, folder + QStringLiteral("/sub/c.bin")));
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        QString report;
        Run(*window, folder, 0, &report);
        QStringList lines = QString::fromUtf8(ReadAll(NormalizeFolder(folder) + QStringLiteral("checksums.md5")))
                                .split(QStringLiteral("\r\n"));
        // 4 header pieces, 3 lines for the files, the footer and the empty piece after the last
        // line end make 9. The failed file is the third of the three, at position 6, and the
        // warning follows at 7.
        QCOMPARE(lines.size(), 4 + 3 + 2);
        // The failure is written as a comment in the place of its entry, so a program that reads
        // the digest skips it while a person sees which file is missing.
        QVERIFY2(lines[6].startsWith(QStringLiteral("; *** ")) && lines[6].endsWith(QStringLiteral("sub/c.bin")),
            qPrintable(lines[6]));
        const QString warning = QStringLiteral("; *** Warning: 3 files found, but only 2 files successfully hashed.");
        QCOMPARE(lines[7], warning);
        const QStringList shown = report.split(u'\n');
        QCOMPARE(shown.mid(shown.size() - 2), (QStringList{QString(), warning}));
    }

    // A folder the listing cannot open is named, with the system's reason,
    // in the digest and in the report: the digest must not look complete.
    // Deeper than the system's path limit, so that root cannot read it either.
    void unreadableFolderIsNamedWithItsReason()
    {
        const QString folder = NewFolder();
        SmallTree(folder);
        // 200 characters fit within the limit for one name, but 25 levels with their separators
        // come to 25 x 201 = 5025 characters, more than the 4096 Linux allows for a path.
        const QByteArray part(200, 'd');
        // Each level's descriptor stays open: the chain is removed the same
        // way, since no path reaches its bottom.
        std::vector<int> levels{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY)};
        QVERIFY(levels.back() >= 0);
        for (int level = 0; level < 25; ++level) {
            // Each folder is made relative to the open descriptor of its parent, so the length of
            // the whole path does not matter here.
            QCOMPARE(::mkdirat(levels.back(), part.constData(), 0755), 0);
            levels.push_back(::openat(levels.back(), part.constData(), O_RDONLY | O_DIRECTORY));
            QVERIFY(levels.back() >= 0);
        }
        // A file at the very bottom gives the chain something that a complete digest would have to
        // list.
        const int lost = ::openat(levels.back(), "lost.txt", O_WRONLY | O_CREAT, 0644);
        QVERIFY(lost >= 0);
        ::close(lost);
        // Runs when the function is left, also after a failed check further down. The file goes
        // first, then the folders from the deepest up, each removed through its parent's
        // descriptor, because a folder must be empty to be removed.
        const auto removeChain = qScopeGuard([&] {
            ::unlinkat(levels.back(), "lost.txt", 0);
            for (std::size_t level = levels.size() - 1; level > 0; --level) {
                ::close(levels[level]);
                ::unlinkat(levels[level - 1], part.constData(), AT_REMOVEDIR);
            }
            ::close(levels.front());
        });
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        QString report;
        Run(*window, folder, 0, &report);
        const QString digest = QString::fromUtf8(ReadAll(NormalizeFolder(folder) + QStringLiteral("checksums.md5")));
        // Taken from the system at run time, so that the comparison holds in whatever language the
        // reason is given.
        const QString reason = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        for (const QString& text : {digest, report}) {
            QVERIFY2(text.contains(reason) && text.contains(QString::fromLatin1(part)), qPrintable(text.left(2000)));
            // One folder, though several levels lie below it: the first that cannot be opened is
            // counted, and those beneath it are not reached.
            QVERIFY2(text.contains(QStringLiteral("; *** Warning: 1 folders could not be read.")),
                qPrintable(text.left(2000)));
        }
    }

    void autoNameFollowsTheChoiceUntilTyping()
    {
        const QString folder = NewFolder();
        const QString normal = NormalizeFolder(folder);
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        // The window is really shown here because the checks below use isVisible, which is false
        // for children of a hidden window.
        window->show();
        ui.EditFolderPath->setText(folder);
        window->UpdateControls();
        QCOMPARE(ui.EditOutputFileName->text(), normal + QStringLiteral("checksums.md5"));
        QVERIFY(ui.LabelOutputFileExists->isHidden());
        ui.ComboBoxDigestType->setCurrentIndex(1);
        // The setting changes with the choice, while the output name waits for the next update of
        // the controls.
        QCOMPARE(window->Settings().DigestStyle, 1);
        window->UpdateControls();
        QCOMPARE(ui.EditOutputFileName->text(), normal + QStringLiteral("checksums.sfv"));

        // The warning shows while the file exists and Output is ticked.
        WriteAll(normal + QStringLiteral("checksums.sfv"), "x");
        window->UpdateControls();
        QVERIFY(ui.LabelOutputFileExists->isVisible());
        // With Output off nothing would be overwritten, so the warning goes although the file
        // still exists.
        ui.CheckBoxOutput->setChecked(false);
        window->UpdateControls();
        QVERIFY(ui.LabelOutputFileExists->isHidden());

        // Typing keeps the user's name; Auto Name on again ticks Output.
        QTest::keyClick(ui.EditOutputFileName, Qt::Key_X);
        QVERIFY(!ui.ActionAutoName->isChecked());
        ui.ComboBoxDigestType->setCurrentIndex(2);
        window->UpdateControls();
        QCOMPARE(ui.EditOutputFileName->text(), normal + QStringLiteral("checksums.sfvx"));
        // Output was unticked above, so the tick checked below comes from this action. The
        // following update then names the digest for choice 2.
        ui.ActionAutoName->trigger();
        QVERIFY(ui.ActionAutoName->isChecked());
        QVERIFY(ui.CheckBoxOutput->isChecked());
        window->UpdateControls();
        QCOMPARE(ui.EditOutputFileName->text(), normal + QStringLiteral("checksums.sha1"));
    }

    // Go writes where the choice of this moment names the digest, before any
    // idle update has caught up with it.
    void goUsesTheNameOfThisMoment()
    {
        const QString folder = NewFolder();
        SmallTree(folder);
        const QString normal = NormalizeFolder(folder);
        const auto window = NewWindow();
        const test::TFormMainView ui(*window);
        ui.EditFolderPath->setText(folder);
        window->UpdateControls();
        QCOMPARE(ui.EditOutputFileName->text(), normal + QStringLiteral("checksums.md5"));
        // No update follows this change: the field still says checksums.md5 when Go is pressed.
        // The page must work out the name again at the click, or the checksums would land under
        // the wrong extension.
        ui.ComboBoxDigestType->setCurrentIndex(1);
        QString report;
        CaptureReport(*window, report);
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
        QVERIFY(QFile::exists(normal + QStringLiteral("checksums.sfv")));
        QVERIFY(!QFile::exists(normal + QStringLiteral("checksums.md5")));
    }

    void saveDialogNamesGetTheChoicesExtension()
    {
        const TDigestOptionArray& choices = DigestOptions();
        struct TCase {
            const char* Name;
            int Choice;
            const char* Expected;
        };
        // The cases cover a name without an extension, a final dot that is not doubled, a dot in
        // the folder that must not count as an extension, and an existing extension that is kept.
        // Choice 3 has its extension in capitals.
        const TCase cases[] = {
            {"/d/mydigest", 0, "/d/mydigest.md5"},
            {"/d/mydigest", 1, "/d/mydigest.sfv"},
            {"/d/mydigest", 2, "/d/mydigest.sha1"},
            {"/d/mydigest", 3, "/d/mydigest.MD5"},
            {"/d/mydigest", 4, "/d/mydigest.cvn"},
            {"/d/mydigest.", 0, "/d/mydigest.md5"},
            {"/d.x/mydigest", 0, "/d.x/mydigest.md5"},
            {"/d/my.sums", 0, "/d/my.sums"},
        };
        for (const TCase& c : cases) {
            QCOMPARE(WithDigestExtension(QString::fromLatin1(c.Name), choices[static_cast<std::size_t>(c.Choice)]),
                QString::fromLatin1(c.Expected));
        }
    }

    void sameDigestAsTheCommandLine_data()
    {
        // The pairs must match: the choice is the page's position in the list, the type is the
        // command line's word for the same format and method.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("type");
        QTest::newRow("md5") << 0 << QStringLiteral("md5");
        QTest::newRow("sfv") << 1 << QStringLiteral("sfv");
        QTest::newRow("extended") << 5 << QStringLiteral("crc32");
    }

    void sameDigestAsTheCommandLine()
    {
        QFETCH(int, choice);
        QFETCH(QString, type);
        const QString folder = NewFolder();
        SmallTree(folder);
        // Adds a file without content and a second level of folders, two cases SmallTree does not
        // have.
        WriteAll(folder + QStringLiteral("/sub/deeper/empty.dat"), QByteArray());
        const TDigestOptions& option = DigestOptions()[static_cast<std::size_t>(choice)];
        const QString digest = NormalizeFolder(folder) + StandardDigestFileName(option.Format, option.Methods);

        std::ostringstream out, err;
        // No output name is given, so the command line must pick the standard one in the folder,
        // the path held in digest. The page then writes to the same path.
        QCOMPARE(cli::RunCli({"create", "-t", type.toStdString(), folder.toStdString()}, out, err), 0);
        const QByteArray fromCli = ReadAll(digest);
        QVERIFY(!fromCli.isEmpty());

        // The page replaces the command line's digest without listing it.
        const auto window = NewWindow();
        Run(*window, folder, choice);
        const QByteArray fromPage = ReadAll(digest);
        // Splitting on the line feed leaves the carriage return in each piece, so the line ends
        // are compared along with the text.
        QList<QByteArray> cliLines = fromCli.split('\n');
        QList<QByteArray> pageLines = fromPage.split('\n');
        QCOMPARE(pageLines.size(), cliLines.size());
        // The sizes are compared first, so removing the same position from both lists keeps the
        // remaining lines paired.
        cliLines.removeAt(2); // the date line
        pageLines.removeAt(2);
        QCOMPARE(pageLines, cliLines);
    }
};

// Supplies main and the application object; the moc file below belongs to the Q_OBJECT class
// defined in this source file.
QTEST_MAIN(CreateDigestPageTest)
#include "CreateDigestPageTest.moc"
