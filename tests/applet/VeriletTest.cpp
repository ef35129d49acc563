// Verilet end to end in its window: the report of a damaged folder, a sound
// one, the digest it picks, the states where it cannot go on, progress
// within a large file, and closing while it works or by key once done.
#include "applet/FormApplet.h"
#include "formats/DigestFormat.h"
#include "support/FindControl.h"
#include "support/WaitFor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <vector>

#include <unistd.h>

using namespace corva;
using corva::verilet::TFormApplet;

namespace {

QString Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex());
}

// Creates missing parent folders and replaces existing content, which the tests use to damage a
// file after its digest entry is made. A failed check returns from this helper only, not from the
// test that called it.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The digest entry of a file with its MD5 and SHA1, as the native format
// writes them.
QString Entry(const QString& name, const QByteArray& data, bool upper = false)
{
    // Two slots are filled, so a file that exists gives two lines in the detailed report, one for
    // each method.
    THashDigests digests;
    digests[static_cast<std::size_t>(hash::THashMethod::MD5)] = Hex(data, QCryptographicHash::Md5);
    digests[static_cast<std::size_t>(hash::THashMethod::SHA1)] = Hex(data, QCryptographicHash::Sha1);
    // Hex() gives lower case; the upper-case form lets a test check that the comparison ignores
    // case.
    if (upper) {
        for (QString& d : digests) {
            d = d.toUpper();
        }
    }
    return FormatDigestEntry(name, QString(), digests, dfMd5sum);
}

// Calls a sampler after each report a worker hands the main thread.
class TAfterReports : public QObject {
public:
    explicit TAfterReports(std::function<void()> sample)
        : FSample(std::move(sample))
    {
        // A filter on the application object sees the events of the main thread's objects before
        // they are delivered, so the form needs no hook for the tests.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TAfterReports() override { QCoreApplication::instance()->removeEventFilter(this); }
    TAfterReports(const TAfterReports&) = delete;
    TAfterReports& operator=(const TAfterReports&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A call queued from another thread arrives as a MetaCall event. Only those addressed to
        // the application object count here; the User event posted below is addressed to this
        // object and so cannot set off another round.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
            // The filter runs before the report is delivered, so sampling here would see the old
            // state. The posted event is handled after the current one, when the window has taken
            // the report in.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        // False lets the event go on to its receiver; true would swallow the report.
        return false;
    }
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        FSample();
        return true;
    }

private:
    std::function<void()> FSample;
};

// Root reads every file: the digest is opened as "nobody" meanwhile.
class TUnprivileged {
public:
    // Changes only the effective ids, which leaves root a way back in the destructor. When the
    // tests run as an ordinary user, both ends do nothing.
    TUnprivileged()
        : FWasRoot(::geteuid() == 0)
    {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. A failure aborts the run, since the permission case would prove nothing as root.
        if (FWasRoot && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) {
            qFatal("setegid/seteuid failed");
        }
    }
    ~TUnprivileged()
    {
        // The reverse order: the user must be root again before the group can be set back.
        if (FWasRoot && (::seteuid(0) != 0 || ::setegid(0) != 0)) {
            qFatal("seteuid/setegid back failed");
        }
    }
    TUnprivileged(const TUnprivileged&) = delete;
    TUnprivileged& operator=(const TUnprivileged&) = delete;

private:
    bool FWasRoot;
};

} // namespace

// Most cases follow one path: NewFolder() gives an empty folder, WriteFile() and Entry() fill it
// with files and a digest, some files are then damaged, and RunToEnd() shows a form on the folder
// and returns its report. The cases about keys and closing show the form themselves, because they
// must act while it is still busy.
class VeriletTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    // Numbers the folders over the whole run, so that each case and each data row has its own and
    // finds no digest left by another.
    int FFolders = 0;

    QString NewFolder()
    {
        // The first folder is "f1/". The closing slash lets callers append a file name directly.
        const QString folder = FDir.filePath(QStringLiteral("f%1/").arg(++FFolders));
        QDir().mkpath(folder);
        return folder;
    }

    // Shows the window, lets it run to its final state, returns the memo.
    static QString RunToEnd(TFormApplet& form)
    {
        // Relative names must resolve against the digest's folder, not here.
        QDir::setCurrent(QDir::rootPath());
        form.show();
        // QVERIFY returns without a value when it fails, which does not compile in a function that
        // returns a QString; the lambda gives it a void function to leave. After a timeout the
        // test is marked as failed and the memo is returned as it stands.
        [&] { QVERIFY(test::WaitFor([&] { return form.Finished() && !form.IsBusy(); })); }();
        return test::Find<QPlainTextEdit>(form, "TextReport")->toPlainText();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Readable to "nobody", for the case that drops privileges.
        QFile::setPermissions(FDir.path(), QFile::permissions(FDir.path()) | QFile::ExeOther | QFile::ReadOther);
    }

    void reportsChangedAndMissingFiles()
    {
        const QString folder = NewFolder();
        QStringList entries;
        for (int i = 0; i < 10; ++i) {
            // The last file lies in a subfolder, so the report's path separators are covered too.
            const QString name = i == 9 ? QStringLiteral("sub/f9.txt") : QStringLiteral("f%1.txt").arg(i);
            const QByteArray data = QByteArray("content ") + QByteArray::number(i);
            WriteFile(folder + name, data);
            entries << Entry(name, data);
        }
        WriteFile(folder + QStringLiteral("checksums.cvn"),
            (ChecksumsHeader(QStringLiteral("; ")) + entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                .toUtf8());
        // Changed only after its entry was made, so the digest still holds the sums of "content
        // 3".
        WriteFile(folder + QStringLiteral("f3.txt"), "changed");
        QFile::remove(folder + QStringLiteral("f6.txt"));

        TFormApplet form(folder);
        const QString memo = RunToEnd(form);
        // One changed and one missing file make 2 errors, which leaves 8 of the 10 passed. A file
        // counts once, although f3.txt fails under both of its methods.
        QCOMPARE(test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Testing completed. 2 ERRORS."));
        QVERIFY(test::Find<QLabel>(form, "LabelStatus")->font().bold());
        QCOMPARE(form.FRun.Tested().Passed, 8);

        const QString digest = QDir::toNativeSeparators(folder + QStringLiteral("checksums.cvn"));
        QStringList expected{QStringLiteral("Testing files in digest: ") + digest, QString(),
            QStringLiteral("SUMMARY:"), QStringLiteral("There were errors."),
            QStringLiteral("\t8 files passed checksum validation."),
            QStringLiteral("\t1 files failed checksum validation."), QStringLiteral("\t1 files were not found."),
            QString(), QStringLiteral("1 FILES NOT FOUND:"), QStringLiteral("\tf6.txt"), QString(),
            QStringLiteral("1 FILES FAILED CHECKSUM TEST:"), QStringLiteral("\tf3.txt"), QString(),
            QStringLiteral("DETAILED REPORT:")};
        // The details must follow the digest's order, whichever worker finishes first. Nine files
        // give two lines each and the missing one a single line, so 19 lines follow the 15 above.
        for (int i = 0; i < 10; ++i) {
            const QString name
                = i == 9 ? QDir::toNativeSeparators(QStringLiteral("sub/f9.txt")) : QStringLiteral("f%1.txt").arg(i);
            if (i == 6) {
                expected << QStringLiteral("File does not exist: \t") + name;
                continue;
            }
            const QString verdict = i == 3 ? QStringLiteral("FAIL") : QStringLiteral("OK");
            expected << verdict + QStringLiteral("\tMD5\t") + name << verdict + QStringLiteral("\tSHA1\t") + name;
        }
        // The whole memo is compared, so an extra, lost or moved line fails the test.
        QCOMPARE(memo.split(QLatin1Char('\n')), expected);
    }

    void passesEveryFileWhateverTheDigestCase()
    {
        const QString folder = NewFolder();
        QStringList entries;
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
            WriteFile(folder + QLatin1String(name), QByteArray(name).repeated(1000));
            entries << Entry(QLatin1String(name), QByteArray(name).repeated(1000), true);
        }
        // This digest has no header and no line break after its last entry, which must be read all
        // the same.
        WriteFile(folder + QStringLiteral("checksums.md5"), entries.join(QStringLiteral("\r\n")).toUtf8());

        TFormApplet form(folder);
        const QStringList memo = RunToEnd(form).split(QLatin1Char('\n'));
        QCOMPARE(
            test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Testing completed. EVERY FILE IS OK."));
        QCOMPARE(memo.mid(1, 4),
            (QStringList{QString(), QStringLiteral("SUMMARY:"),
                QStringLiteral("EVERY FILE APPEARS TO BE OK (no errors)."),
                QStringLiteral("\t3 files passed checksum validation.")}));
        QCOMPARE(memo.at(6), QStringLiteral("DETAILED REPORT:"));
        QCOMPARE(memo.size(), 7 + 6);
        QVERIFY(test::Find<QPlainTextEdit>(form, "TextReport")->isEnabled());
    }

    // Lines that name no file to test are told after the summary.
    void warnsOfLinesItDidNotTest()
    {
        const QString folder = NewFolder();
        WriteFile(folder + QStringLiteral("a.bin"), "a");
        // One entry that can be tested, one line in no known form, and one well-formed line whose
        // method is not supported. The last two must be counted apart.
        const QString digest = Entry(QStringLiteral("a.bin"), "a", true) + QStringLiteral("\r\nnot a digest line\r\n")
            + QStringLiteral("BLAKE2b (a.bin) = ") + QString(128, u'0') + QStringLiteral("\r\n");
        WriteFile(folder + QStringLiteral("checksums.md5"), digest.toUtf8());

        TFormApplet form(folder);
        const QStringList memo = RunToEnd(form).split(QLatin1Char('\n'));
        // The lines that were passed over do not turn a good result into an error; they show only
        // as warnings in the memo.
        QCOMPARE(
            test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Testing completed. EVERY FILE IS OK."));
        QCOMPARE(memo.mid(2, 5),
            (QStringList{QStringLiteral("SUMMARY:"), QStringLiteral("EVERY FILE APPEARS TO BE OK (no errors)."),
                QStringLiteral("\t1 files passed checksum validation."),
                QStringLiteral("WARNING: 1 lines are not recognised"),
                QStringLiteral("WARNING: 1 lines use a method Corvane does not support")}));
    }

    // A file the digest could not hash was never verified, so the test is not
    // OK; a name outside the folder is counted, and a control character in a
    // name shows quoted.
    void tellsWhatTheDigestCouldNotVerify()
    {
        const QString folder = NewFolder();
        // The name holds an escape character followed by "[2J", which a terminal would obey if it
        // were printed raw.
        const QString odd = QStringLiteral("e\x1b[2J");
        WriteFile(folder + odd, "e");
        // This lands beside the numbered folders in the temporary folder. The file exists and
        // matches its entry, so it counts as passed as well as outside.
        WriteFile(folder + QStringLiteral("../outside.bin"), "o");
        // The middle line is a comment in form, yet it records a file that could not be read when
        // the digest was made, and the test has to count it.
        const QString digest = Entry(odd, "e") + QStringLiteral("\r\n; *** File read error *** big\r\n")
            + Entry(QStringLiteral("../outside.bin"), "o") + QStringLiteral("\r\n");
        WriteFile(folder + QStringLiteral("checksums.cvn"), digest.toUtf8());

        TFormApplet form(folder);
        const QStringList memo = RunToEnd(form).split(QLatin1Char('\n'));
        // Both files that could be tested passed, but the one that was never hashed still keeps
        // the status from saying that every file is OK.
        QCOMPARE(test::Find<QLabel>(form, "LabelStatus")->text(),
            QStringLiteral("Testing completed. 1 FILES NOT VERIFIED."));
        QCOMPARE(memo.mid(2, 5),
            (QStringList{QStringLiteral("SUMMARY:"), QStringLiteral("There were errors."),
                QStringLiteral("\t2 files passed checksum validation."),
                QStringLiteral("\t1 files were not verified when the digest was made."),
                QStringLiteral("\t1 names lie outside the base folder.")}));
        // The control character appears as the octal escape \033 in shell quoting; the next check
        // makes sure that the raw character is nowhere in the memo.
        QVERIFY(memo.contains(QStringLiteral("OK\tMD5\t'e'$'\\033''[2J'")));
        QVERIFY(!memo.join(QString()).contains(QChar(0x1b)));
    }

    // The system refuses the workers' threads: the window says so and stops.
    void saysSoWhenNoWorkerCanStart()
    {
        const QString folder = NewFolder();
        WriteFile(folder + QStringLiteral("a.bin"), "a");
        WriteFile(folder + QStringLiteral("checksums.md5"), Entry(QStringLiteral("a.bin"), "a").toUtf8());
        int starts = 0;
        // The hook sees each thread before it starts. The first goes through unchanged; from the
        // second on, the stack size makes the start fail.
        TWorkerPool::StartThreadHook = [&starts](TThread& thread) {
            if (starts++ > 0) {
                thread.setStackSize(1); // refused as a failed thread creation is
            }
            return StartWorkerThread(thread);
        };
        TFormApplet form(folder);
        const QString memo = RunToEnd(form);
        // The hook is static and holds a reference to a local counter, so it must be cleared
        // before this test returns. That is done ahead of the checks because a failing one returns
        // at once.
        TWorkerPool::StartThreadHook = nullptr;
        QCOMPARE(
            test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Error: Unable to start a worker thread."));
        QVERIFY(memo.endsWith(QStringLiteral("Unable to start a worker thread.")));
        // The report must stay usable after an error as it does after a finished test.
        QVERIFY(test::Find<QPlainTextEdit>(form, "TextReport")->isEnabled());
    }

    void prefersTheNativeDigest()
    {
        const QString folder = NewFolder();
        WriteFile(folder + QStringLiteral("x.txt"), "x");
        // This digest holds the sum of other content, so choosing it would end in an error. The
        // final status thus proves which of the two was tested, not just which was found.
        WriteFile(folder + QStringLiteral("checksums.md5"), Entry(QStringLiteral("x.txt"), "not x").toUtf8());
        WriteFile(folder + QStringLiteral("checksums.cvn"), Entry(QStringLiteral("x.txt"), "x").toUtf8());
        // A folder of a digest's name is not a digest.
        QDir().mkpath(folder + QStringLiteral("sub/checksums.cvn"));

        TFormApplet form(folder);
        QCOMPARE(form.FindDigestFile(), QDir::toNativeSeparators(folder + QStringLiteral("checksums.cvn")));
        RunToEnd(form);
        QCOMPARE(
            test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Testing completed. EVERY FILE IS OK."));

        // The subfolder holds nothing but a folder named like a digest, so the search must come
        // back empty.
        TFormApplet inSub(folder + QStringLiteral("sub"));
        QCOMPARE(inSub.FindDigestFile(), QString());
    }

    void stopsWhereItCannotGoOn_data()
    {
        // An empty digest name means that no digest is written. The memo column holds only the end
        // of the text, because what comes before it may vary with the folder.
        QTest::addColumn<QString>("digestName");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("memoEnd");

        QTest::newRow("no digest") << QString() << QByteArray() << false
                                   << QStringLiteral("Error: Checksum digest file not found.")
                                   << QStringLiteral("Unable to locate checksum digest file. Can not continue.");
        QTest::newRow("only comments") << QStringLiteral("checksums.sfv")
                                       << QByteArray("; made by hand\r\n; nothing else\r\n\r\n") << false
                                       << QStringLiteral("No files scanned.")
                                       << QStringLiteral("ERROR: No files found in digest file. Can not continue.");
        // A digest with nothing to test is an error even when its lines are well formed; the
        // warning after it tells why the list came out empty.
        QTest::newRow("only a method it lacks")
            << QStringLiteral("checksums.md5") << QByteArray("SHA3-256 (a) = ") + QByteArray(64, '0') + "\r\n"
            << false << QStringLiteral("No files scanned.")
            << QStringLiteral("ERROR: No files found in digest file. Can not continue.\n"
                              "WARNING: 1 lines use a method Corvane does not support");
        QTest::newRow("unreadable") << QStringLiteral("checksums.sha1") << QByteArray("; x\r\n") << true
                                    << QStringLiteral("Error: Unable to open checksum digest file.")
                                    << QStringLiteral("Permission denied");
    }

    void stopsWhereItCannotGoOn()
    {
        QFETCH(QString, digestName);
        QFETCH(QByteArray, digest);
        QFETCH(bool, unreadable);
        QFETCH(QString, status);
        QFETCH(QString, memoEnd);

        const QString folder = NewFolder();
        // The digest is opened under another user id, which must be able to enter and list the
        // folder; otherwise the rows with a readable digest could fail for the wrong reason.
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeOther | QFile::ReadOther);
        if (!digestName.isEmpty()) {
            WriteFile(folder + digestName, digest);
            // Readable for "nobody" whatever the umask, or not at all.
            QFile::setPermissions(folder + digestName,
                unreadable ? QFileDevice::Permissions()
                           : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        }
        TFormApplet form(folder);
        {
            const TUnprivileged nobody;
            // Started by hand, so that only this call runs without root's rights. They are back
            // before RunToEnd() shows the window and waits.
            form.StartTest();
        }
        const QString memo = RunToEnd(form);
        QCOMPARE(test::Find<QLabel>(form, "LabelStatus")->text(), status);
        QVERIFY2(memo.endsWith(memoEnd), qPrintable(memo));
        // A summary would suggest that files had been tested.
        QVERIFY(!memo.contains(QStringLiteral("SUMMARY")));
    }

    // One large file: the bar and the status move with its bytes before it
    // is done, never back, never past the end, and the status keeps its
    // words with the bytes beside them.
    void showsProgressWithinAFile()
    {
        const QString folder = NewFolder();
        // 128 MiB, or 134217728 bytes: large enough for several reports to arrive before the file
        // is done.
        constexpr qint64 Size = qint64(128) << 20;
        {
            QFile file(folder + QStringLiteral("big.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(Size)); // sparse: quick to write and to read
        }
        QCryptographicHash md5(QCryptographicHash::Md5);
        const QByteArray zeros(1 << 20, '\0');
        // The expected sum is built from 128 blocks of 1 MiB, so the content is never held in
        // memory as a whole.
        for (qint64 done = 0; done < Size; done += zeros.size()) {
            md5.addData(zeros);
        }
        THashDigests digests;
        digests[static_cast<std::size_t>(hash::THashMethod::MD5)] = QString::fromLatin1(md5.result().toHex());
        WriteFile(folder + QStringLiteral("checksums.md5"),
            FormatDigestEntry(QStringLiteral("big.bin"), QString(), digests, dfMd5sum).toUtf8());

        TFormApplet form(folder);
        std::vector<int> bars;
        QStringList texts;
        bool within = false;
        // Declared after the form and the lists it refers to, so it is destroyed first and cannot
        // sample what is already gone.
        TAfterReports sampler([&] {
            // A maximum of 0 is Qt's busy indicator, whose value says nothing about progress.
            if (test::Find<QProgressBar>(form, "ProgressBarTest")->maximum() == 0) {
                return; // still reading the digest
            }
            bars.push_back(test::Find<QProgressBar>(form, "ProgressBarTest")->value());
            texts << test::Find<QLabel>(form, "LabelStatus")->text();
            // Set once a sample shows the bar above 0 while no file is finished, which only
            // progress inside the file can cause.
            within = within || (form.FRun.Tested().Done() == 0 && bars.back() > 0);
        });
        RunToEnd(form);
        QCOMPARE(
            test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Testing completed. EVERY FILE IS OK."));
        QCOMPARE(test::Find<QProgressBar>(form, "ProgressBarTest")->value(),
            test::Find<QProgressBar>(form, "ProgressBarTest")->maximum());

        // Without samples the loop below would pass without having checked anything.
        QVERIFY(!bars.empty());
        // The part with the bytes is optional, since a report may come before any are counted. The
        // count may be 0 or 1, because the last sample can fall between the end of the file and
        // the final status.
        const QRegularExpression running(QStringLiteral(
            "^Testing files\\. [01] of 1 complete\\. 0 errors\\.( \u2014 [0-9.,]+ (bytes|kB|KB|MB) tested\\.)?$"));
        bool bytesShown = false;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString at = QStringLiteral("sample %1: %2, bar %3").arg(i).arg(texts[i]).arg(bars[i]);
            QVERIFY2(running.match(texts[i]).hasMatch() || texts[i].startsWith(QStringLiteral("Testing completed.")),
                qPrintable(at));
            QVERIFY2(bars[i] >= 0 && bars[i] <= test::Find<QProgressBar>(form, "ProgressBarTest")->maximum(),
                qPrintable(at));
            // Equal values are allowed, as a small step in bytes need not move the bar; the first
            // sample has none before it to compare with.
            QVERIFY2(i == 0 || bars[i] >= bars[i - 1], qPrintable(at));
            bytesShown = bytesShown
                || texts[i].startsWith(QStringLiteral("Testing files. 0 of 1 complete. 0 errors. \u2014 "));
        }
        // Reports come at most every 40 ms while the file is read, so some
        // fall inside it.
        QVERIFY(within);
        // The moving bar alone is not enough: the byte count must also have been on screen while
        // the file was unfinished.
        QVERIFY(bytesShown);
    }

    // Escape and Enter close the window once the result is shown, and do
    // nothing while it tests.
    void closesByKeyOnlyOnceDone_data()
    {
        QTest::addColumn<int>("key");
        // Qt marks a key from the keypad with a modifier, so a handler that accepts only plain
        // keys would miss the keypad's Enter.
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void closesByKeyOnlyOnceDone()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const QString folder = NewFolder();
        // MD2 is slow: the worker is still on the file when the key comes.
        const QByteArray data(4 << 20, 'x');
        THashDigests digests;
        // An MD2 sum has 32 hex digits. This one does not match the file, so the test ends with
        // one error; the keys must close the window after a bad result too.
        digests[static_cast<std::size_t>(hash::THashMethod::MD2)] = QString(32, QLatin1Char('0'));
        WriteFile(folder + QStringLiteral("big"), data);
        WriteFile(folder + QStringLiteral("checksums.cvn"),
            FormatDigestEntry(QStringLiteral("big"), QString(), digests, dfMd5sum).toUtf8());

        TFormApplet form(folder);
        form.show();
        // Waits for the hashing itself, as a key sent earlier would test only the reading of the
        // digest.
        QVERIFY(test::WaitFor([&] { return form.FRun.IsHashing(); }));
        const auto press = [&](QWidget* target) {
            QTest::keyClick(target, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
        };
        press(&form);
        // Visible shows that the key did not close the window, busy that it did not stop the test
        // either.
        QVERIFY(form.isVisible());
        QVERIFY(form.IsBusy());

        // The same key is sent again only when the result is shown and the work has ended, so the
        // two presses differ in nothing but the form's state and the widget they go to.
        QVERIFY(test::WaitFor([&] { return form.Finished() && !form.IsBusy(); }));
        QCOMPARE(test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Testing completed. 1 ERRORS."));
        // The report has the focus or the key reaches the window through it.
        press(test::Find<QPlainTextEdit>(form, "TextReport"));
        QVERIFY(!form.isVisible());
    }

    // Closing waits for the reader and the workers before the jobs go.
    void closesWhileWorking_data()
    {
        QTest::addColumn<bool>("whileReading");
        QTest::newRow("reading") << true;
        QTest::newRow("testing") << false;
    }

    void closesWhileWorking()
    {
        QFETCH(bool, whileReading);
        const QString folder = NewFolder();
        QString digest;
        if (whileReading) {
            // Long enough to be read still when the window closes.
            const QString line = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e *missing%1\r\n");
            // The 200000 names differ but none exists, so the size of the digest costs no large
            // files on disk.
            for (int i = 0; i < 200000; ++i) {
                digest += line.arg(i);
            }
        } else {
            // MD2 is slow: each worker is mid-file when the window closes.
            const QByteArray data(4 << 20, 'x');
            THashDigests digests;
            digests[static_cast<std::size_t>(hash::THashMethod::MD2)] = QString(32, QLatin1Char('0'));
            // Four files of 4 MiB each give several workers something to do at the same time.
            for (int i = 0; i < 4; ++i) {
                WriteFile(folder + QStringLiteral("big%1").arg(i), data);
                digest += FormatDigestEntry(QStringLiteral("big%1").arg(i), QString(), digests, dfMd5sum)
                    + QStringLiteral("\r\n");
            }
        }
        WriteFile(folder + QStringLiteral("checksums.cvn"), digest.toUtf8());

        TFormApplet form(folder);
        form.show();
        if (whileReading) {
            QVERIFY(test::WaitFor([&] { return form.FRun.IsReading(); }));
        } else {
            // A worker may finish a file between two looks at the form, so a finished file serves
            // as well as one being hashed.
            QVERIFY(test::WaitFor([&] { return form.FRun.Tested().Done() > 0 || form.FRun.IsHashing(); }));
        }
        QVERIFY(form.IsBusy());
        // No events are processed between this call and the next check, so close() itself has to
        // wait until the work has stopped.
        QVERIFY(form.close());
        QVERIFY(!form.IsBusy());
        // A test cut short must not pass for a completed one: the form does not count as finished
        // and the memo has no summary.
        QVERIFY(!form.Finished());
        QVERIFY(!test::Find<QPlainTextEdit>(form, "TextReport")->toPlainText().contains(QStringLiteral("SUMMARY")));
    }
};

QTEST_MAIN(VeriletTest)
#include "VeriletTest.moc"
