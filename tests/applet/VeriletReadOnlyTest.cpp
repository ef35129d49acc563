// Verilet in a read-only folder, as on a written disc: it tests and reports
// as usual and writes nothing, neither there nor where it was started.
#include "applet/FormApplet.h"
#include "formats/DigestFormat.h"
#include "support/FindControl.h"
#include "support/WaitFor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace corva;
using corva::verilet::TFormApplet;

namespace {

// Missing parent folders are made first, so a name such as "sub/b.txt" needs no preparation. A
// second call for the same path replaces the old content. A failed check here leaves only this
// helper; the calling test runs on, already marked as failed.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The sum comes from Qt's own hash, so the digest does not depend on the hashing under test.
QString Md5Entry(const QString& name, const QByteArray& data)
{
    THashDigests digests;
    digests[static_cast<std::size_t>(hash::THashMethod::MD5)]
        = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    return FormatDigestEntry(name, QString(), digests, dfMd5sum);
}

// Every entry under root, root included, with what a write would change:
// type and mode, size and modification time to the nanosecond.
QStringList Snapshot(const QString& root)
{
    QStringList entries;
    const auto add = [&entries](const QString& path) {
        struct stat st { };
        // lstat describes a symbolic link itself, not its target.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            entries << path + QStringLiteral(" <gone>");
            return;
        }
        // The mode is printed in octal with the file type in it: a regular file at 0444 holding
        // "changed" starts as " 100444 7".
        entries << path
                + QStringLiteral(" %1 %2 %3.%4")
                      .arg(st.st_mode, 0, 8)
                      .arg(st.st_size)
                      .arg(st.st_mtim.tv_sec)
                      .arg(st.st_mtim.tv_nsec);
    };
    // The iterator yields only what lies below root, so root is added by hand; its modification
    // time shows a file that was created and removed again.
    add(root);
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        add(it.next());
    }
    // The iterator promises no order, and two snapshots are compared as lists.
    entries.sort();
    return entries;
}

void SetReadOnly(const QString& root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext()) {
        paths << it.next();
    }
    for (const QString& path : paths) {
        // Folders keep their execute bits, or the files in them could not be reached at all.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0555 : 0444) == 0);
    }
}

} // namespace

// One digest of four files is tested from a locked folder while the current directory is an empty
// one; snapshots of both, taken before and after the window's life, must be equal.
class VeriletReadOnlyTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    void cleanupTestCase()
    {
        // Writable again, so that the temporary folder can go.
        QDirIterator it(FDir.path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // Folders are enough here: deleting a file takes write permission on its folder, not on
        // the file.
        while (it.hasNext()) {
            ::chmod(QFile::encodeName(it.next()).constData(), 0755);
        }
    }

    void testsAndWritesNothing()
    {
        // The superuser ignores the permission bits, so any write would
        // succeed and show in the snapshot.
        const QString folder = FDir.filePath(QStringLiteral("disc"));
        const QString started = FDir.filePath(QStringLiteral("started-here"));
        QVERIFY(QDir().mkpath(started));
        QStringList entries;
        for (const char* name : {"a.txt", "sub/b.txt", "c.txt", "gone.txt"}) {
            const QByteArray data = QByteArray("content of ") + name;
            WriteFile(folder + u'/' + QLatin1String(name), data);
            entries << Md5Entry(QLatin1String(name), data);
        }
        WriteFile(folder + QStringLiteral("/checksums.md5"),
            (ChecksumsHeader(QStringLiteral("; ")) + entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                .toUtf8());
        // The entries were made from the earlier content, so this file fails its sum and the next
        // one is missing.
        WriteFile(folder + QStringLiteral("/c.txt"), "changed");
        QFile::remove(folder + QStringLiteral("/gone.txt"));
        SetReadOnly(folder);
        // Taken after the permissions change, since the mode is part of each entry.
        const QStringList before = Snapshot(folder);
        const QStringList startedBefore = Snapshot(started);

        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(started));
        {
            // The inner block destroys the form before the second snapshots, so a write made while
            // closing or in the destructor counts too.
            TFormApplet form(folder);
            form.show();
            QVERIFY(test::WaitFor([&] { return form.Finished() && !form.IsBusy(); }));
            // The status adds both kinds of error: 1 failed and 1 not found.
            QCOMPARE(test::Find<QLabel>(form, "LabelStatus")->text(), QStringLiteral("Testing completed. 2 ERRORS."));
            QCOMPARE(form.FRun.Tested().Passed, 2);
            QCOMPARE(form.FRun.Tested().Failed, 1);
            QCOMPARE(form.FRun.Tested().NotFound, 1);
            const QString memo = test::Find<QPlainTextEdit>(form, "TextReport")->toPlainText();
            QVERIFY2(memo.contains(QStringLiteral("\tgone.txt\n")), qPrintable(memo));
            QVERIFY2(memo.contains(QStringLiteral("FAIL\tMD5\tc.txt")), qPrintable(memo));
            QVERIFY(form.close());
        }
        // Restored before the comparisons, which return from the test when they fail.
        QDir::setCurrent(previous);
        QCOMPARE(Snapshot(folder), before);
        QCOMPARE(Snapshot(started), startedBefore);
    }
};

QTEST_MAIN(VeriletReadOnlyTest)
#include "VeriletReadOnlyTest.moc"
