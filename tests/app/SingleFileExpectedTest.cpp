/*
 * Checks the lines a report shows when the user has given an expected checksum. The table test
 * hands finished jobs with known digests straight to ExpectedChecksumLines, so nothing is hashed
 * there. The page test takes the whole way instead: it fills in the main window, clicks the
 * button, waits for the captured report and looks at where the verdict stands in it.
 */
#include "app/FormMainView.h"

#include "support/RecordingMessages.h"
#include "support/WindowTest.h"

#include <QtTest>

using namespace corva;

namespace {

// "abc" hashed: the published values.
const QString kMd5 = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
const QString kSha256 = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QString kTiger = QStringLiteral("2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93");

// Gives one job with three chosen methods and their digests, which are 32, 64 and 48 digits long.
// The digests stay filled in even with an error, so the row for a failed file shows that the error
// alone rules out a match.
THashFileInfoList Jobs(const QString& error = {})
{
    auto job = NewHashFileInfo();
    job->Methods = hash::MethodBit(hash::THashMethod::MD5) | hash::MethodBit(hash::THashMethod::SHA256)
        | hash::MethodBit(hash::THashMethod::TIGER192);
    job->Results.Digests[static_cast<std::size_t>(hash::THashMethod::MD5)] = kMd5;
    job->Results.Digests[static_cast<std::size_t>(hash::THashMethod::SHA256)] = kSha256;
    job->Results.Digests[static_cast<std::size_t>(hash::THashMethod::TIGER192)] = kTiger;
    job->ErrorText = error;
    THashFileInfoList jobs;
    jobs.push_back(std::move(job));
    return jobs;
}

} // namespace

class SingleFileExpectedTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        // Nothing but blanks counts as no checksum, and then not even the empty separating line is
        // added.
        QTest::newRow("nothing pasted") << QStringLiteral("  \t") << QString() << QStringList();
        // Blanks around the text are dropped and letter case does not matter for the match, but
        // the text is shown in the case it was pasted in.
        QTest::newRow("upper case, blanks around")
            << u"  "_qs + kSha256.toUpper() + u"\n"_qs << QString()
            << QStringList{QString(), u"Expected checksum: "_qs + kSha256.toUpper(), u"Matches: SHA256"_qs};
        // This is kTiger with the bytes of each 8-byte group reversed: 2aab1484e8c158f2 becomes
        // f258c1e88414ab2a, and so on.
        QTest::newRow("rhash's TIGER") << QStringLiteral("f258c1e88414ab2a527ab541ffc5b8bf935f7b951c132951")
                                       << QString()
                                       << QStringList{QString(),
                                              u"Expected checksum: f258c1e88414ab2a527ab541ffc5b8bf935f7b951c132951"_qs,
                                              u"Matches: TIGER192 (in rhash's byte order)"_qs};
        // Only the first digit differs, 8 instead of 9. MD5 was chosen and gives 32 digits, so no
        // line about the length follows.
        QTest::newRow("a chosen method's length, another value")
            << QString(kMd5).replace(0, 1, u'8') << QString()
            << QStringList{QString(), u"Expected checksum: 800150983cd24fb0d6963f7d28e17f72"_qs,
                   u"Matches: none of the checksums above."_qs};
        // None of the three chosen methods gives 40 digits, so the report names those that would.
        QTest::newRow("a length no chosen method gives")
            << QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709") << QString()
            << QStringList{QString(), u"Expected checksum: da39a3ee5e6b4b0d3255bfef95601890afd80709"_qs,
                   u"Matches: none of the checksums above."_qs,
                   u"A checksum of 40 digits comes from SHA1, RIPEMD160, TIGER160, which were not chosen."_qs};
        QTest::newRow("no method's length")
            << QStringLiteral("abc") << QString()
            << QStringList{QString(), u"Expected checksum: abc"_qs, u"Matches: none of the checksums above."_qs,
                   u"No method gives a checksum of 3 digits."_qs};
        // The wrong characters are reported rather than the length of 10, which no method gives
        // either.
        QTest::newRow("not hexadecimal")
            << QStringLiteral("sha256:xyz") << QString()
            << QStringList{QString(), u"Expected checksum: sha256:xyz"_qs, u"Matches: none of the checksums above."_qs,
                   u"It is not a checksum: only the digits 0-9 and letters a-f make one."_qs};
        // A file that could not be read has no checksum to match.
        QTest::newRow("the file failed") << kMd5 << QStringLiteral("File read error")
                                         << QStringList{QString(), u"Expected checksum: "_qs + kMd5,
                                                u"Matches: none of the checksums above."_qs};
    }
    void verdicts()
    {
        QFETCH(QString, expected);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);
        QCOMPARE(ExpectedChecksumLines(expected, Jobs(error)), lines);
    }

    // Pasted on the page, the report of a real run says which method it is.
    void pageReportsTheMatch()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        test::TRecordingMessages recorder;
        const QString file = dir.filePath(QStringLiteral("abc.txt"));
        test::WriteAll(file, "abc");
        auto window = test::NewMainWindow(dir.filePath(QStringLiteral("store.ini")));
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(0);
        ui.EditFile->setText(file);
        auto* expected = test::Find<QLineEdit>(*window, "EditExpected");
        expected->setText(u" "_qs + kSha256.toUpper());
        ui.FrameMethods->SetSelectedMethods(
            hash::MethodBit(hash::THashMethod::MD5) | hash::MethodBit(hash::THashMethod::SHA256));
        window->UpdateControls();
        QString report;
        // Set up before the click, because the report is filled later, while the wait below
        // processes events.
        test::CaptureReport(*window, report);
        ui.ButtonGo->click();
        QTRY_VERIFY_WITH_TIMEOUT(!report.isEmpty(), 20000);
        const QStringList lines = report.split(u'\n');
        QVERIFY2(lines.contains(u"SHA256: "_qs + kSha256), qPrintable(report));
        // Right under the file's size, before the checksums.
        const auto size = lines.indexOf(u"3 bytes"_qs);
        // An empty line and the expected checksum come between, so the verdict is three lines
        // below the size. A size of -1, for a line not found, fails the first condition.
        QVERIFY2(size > 0 && lines.indexOf(u"Matches: SHA256"_qs) == size + 3, qPrintable(report));
        QVERIFY(lines.indexOf(u"SHA256: "_qs + kSha256) > size + 3);
        // The report can arrive before the task has ended, so this waits for the end before the
        // window is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 20000);
    }
};

QTEST_MAIN(SingleFileExpectedTest)
#include "SingleFileExpectedTest.moc"
