/*
 * Checks how a digest file's bytes are cut into lines and decoded. The tests write exact bytes to
 * a temporary file, open it with a reader and call ReadLine until it returns false. That result
 * can mean the end of the file or a read error, so Failed has to be asked afterwards to tell them
 * apart. Overlong lines do not stop the reading: they come back empty, and LastLineTooLong marks
 * them.
 */
#include "formats/DigestGrammar.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace corva {
namespace {

class DigestLineReaderTest : public testing::Test {
protected:
    // Each call overwrites the same file, so a path from an earlier call then refers to the new
    // bytes. A test must finish with one reader before it writes the next input.
    QString WriteFile(const QByteArray& bytes)
    {
        const QString path = FDir.filePath(QStringLiteral("digest.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // Collects the lines up to the first false from ReadLine, then checks that no error caused it
    // and that a further call does not start again.
    QStringList ReadAll(const QByteArray& bytes)
    {
        TDigestLineReader reader;
        QString error;
        EXPECT_TRUE(reader.Open(WriteFile(bytes), &error)) << error.toStdString();
        QStringList lines;
        QString line;
        while (reader.ReadLine(line)) {
            lines << line;
        }
        EXPECT_FALSE(reader.Failed());
        EXPECT_FALSE(reader.ReadLine(line)) << "stays at the end";
        return lines;
    }

    QTemporaryDir FDir;
};

TEST_F(DigestLineReaderTest, LineEndsAndDecoding)
{
    struct TCase {
        const char* Why;
        QByteArray Bytes;
        QStringList Lines;
    };
    // A byte that is not valid UTF-8 becomes the lone surrogate 0xDC00 plus its value, so FF gives
    // U+DCFF and no byte is lost. The literals are split after some hex escapes because a
    // following b, d or e would be read as another hex digit.
    const TCase cases[] = {
        {"LF", "a\nb\n", {QStringLiteral("a"), QStringLiteral("b")}},
        {"CR LF", "a\r\nb\r\n", {QStringLiteral("a"), QStringLiteral("b")}},
        {"lone CR", "a\rb\r", {QStringLiteral("a"), QStringLiteral("b")}},
        {"mixed, empty lines kept, no final line end", "a\r\n\rb\n\nc",
            {QStringLiteral("a"), QString(), QStringLiteral("b"), QString(), QStringLiteral("c")}},
        {"LF CR is two line ends", "\n\r", {QString(), QString()}},
        {"empty file", "", {}},
        {"only a line end", "\r\n", {QString()}},
        {"invalid UTF-8",
            "a\xff"
            "b\n\xfe",
            {QStringLiteral("a") + QChar(0xDCFF) + u'b', QString(QChar(0xDCFE))}},
        {"byte-order mark at the start dropped", "\xEF\xBB\xBF; x\r\nab\xC3\xBC\r\n",
            {QStringLiteral("; x"), QStringLiteral("abü")}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"a mark later on is a character",
            "a\n\xEF\xBB\xBF"
            "b",
            {QStringLiteral("a"), QStringLiteral("\uFEFFb")}},
        {"part of a mark is no mark", "\xEF\xBB", {QString(QChar(0xDCEF)) + QChar(0xDCBB)}},
        {"vertical tab, form feed, NEL, U+2028 end no line",
            "a\vb\fc\xC2\x85"
            "d\xE2\x80\xA8"
            "e\n",
            {QStringLiteral("a\vb\fc\u0085d\u2028e")}},
        {"blanks and tabs kept", " a\t \n", {QStringLiteral(" a\t ")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ReadAll(c.Bytes), c.Lines);
    }
}

TEST_F(DigestLineReaderTest, LineEndsAcrossBufferBoundaries)
{
    // Line lengths that put the CR of CR LF at, before and after the end of
    // any power-of-two buffer up to the longest line read.
    for (const int length : {1023, 1024, 4095, 32767, 65534, 65535, int(MaxDigestLineBytes)}) {
        SCOPED_TRACE(length);
        const QByteArray longLine(length, 'x');
        // The "y" proves that the LF after a CR was swallowed even when the two arrive in
        // different buffers; otherwise an empty line would come between. In the next check the
        // second CR is a line end of its own.
        EXPECT_EQ(ReadAll(longLine + "\r\ny\r\n"), (QStringList{QString::fromLatin1(longLine), QStringLiteral("y")}));
        EXPECT_EQ(
            ReadAll(longLine + "\r\rz"), (QStringList{QString::fromLatin1(longLine), QString(), QStringLiteral("z")}));
        EXPECT_EQ(ReadAll(longLine + "\r"), QStringList{QString::fromLatin1(longLine)});
    }
    // A line longer than several buffers, with a multi-byte character on
    // every buffer edge.
    QByteArray wide;
    // Two bytes per character up to 60000 bytes, so 30000 characters on one line.
    while (wide.size() < 60000) {
        wide += "\xC3\xBC";
    }
    const QStringList lines = ReadAll(wide + "\nend");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8(wide));
    // U+FFFD would be the sign that a character was decoded in two halves.
    EXPECT_FALSE(lines[0].contains(QChar(0xFFFD)));
    EXPECT_EQ(lines[1], QStringLiteral("end"));
}

TEST_F(DigestLineReaderTest, LinesPastTheLimitComeBackEmptyAndMarked)
{
    // One byte more than the longest line that the previous test reads successfully. The line end
    // is not part of the count.
    const QByteArray tooLong(MaxDigestLineBytes + 1, 'x');
    struct TCase {
        const char* Why;
        QByteArray Bytes;
        QStringList Lines;
        std::vector<bool> TooLong;
    };
    // The line after an overlong one must be intact, which shows that skipping stops at the right
    // line end. In the third case the CR is byte number twice the limit, so its LF may come with
    // the next refill and must still belong to it.
    const TCase cases[] = {
        {"just past the limit, CR LF", tooLong + "\r\ny", {QString(), QStringLiteral("y")}, {true, false}},
        {"many buffers long, lone CR", QByteArray(1 << 20, 'x') + "\rz\n", {QString(), QStringLiteral("z")},
            {true, false}},
        {"CR LF across a refill while skipping", QByteArray(2 * MaxDigestLineBytes - 1, 'x') + "\r\nq",
            {QString(), QStringLiteral("q")}, {true, false}},
        {"at the end of the file without a line end", "a\n" + tooLong, {QStringLiteral("a"), QString()}, {false, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TDigestLineReader reader;
        QString error;
        ASSERT_TRUE(reader.Open(WriteFile(c.Bytes), &error)) << error.toStdString();
        QStringList lines;
        std::vector<bool> tooLongFlags;
        QString line;
        while (reader.ReadLine(line)) {
            lines << line;
            // The flag describes the line just returned, so it has to be fetched before the next
            // ReadLine.
            tooLongFlags.push_back(reader.LastLineTooLong());
        }
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(tooLongFlags, c.TooLong);
    }
}

TEST_F(DigestLineReaderTest, OpenFailureNamesFileAndReason)
{
    const QString path = FDir.filePath(QStringLiteral("missing.md5"));
    TDigestLineReader reader;
    QString error;
    EXPECT_FALSE(reader.Open(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.md5"))) << error.toStdString();
    // A second failing open supplies the expected reason, so the test does not depend on the
    // system's wording or language.
    QFile probe(path);
    EXPECT_FALSE(probe.open(QIODevice::ReadOnly));
    EXPECT_TRUE(error.contains(probe.errorString())) << error.toStdString();
    QString line;
    // After a failed Open, reading is still allowed and simply yields no line.
    EXPECT_FALSE(reader.ReadLine(line));
}

#ifdef Q_OS_LINUX
// Opening succeeds and the first read fails. ReadLine returns false just as for an empty file, so
// Failed is what separates the two.
TEST_F(DigestLineReaderTest, ReadErrorEndsReading)
{
    // Reading this process's memory at address 0 fails with EIO.
    TDigestLineReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(QStringLiteral("/proc/self/mem"), &error)) << error.toStdString();
    QString line;
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_TRUE(reader.Failed());
}
#endif

} // namespace
} // namespace corva
