// Damaged and odd digest files through the line reader and the grammar, as
// the digest reader drives them: every file gives a clear set of entries.
#include "formats/DigestGrammar.h"
#include "formats/DigestWriter.h"
#include "platform/FileAccess.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringConverter>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace corva {
namespace {

constexpr const char* kMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// A literal with its NUL bytes.
template <std::size_t N> QByteArray Raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// "{M}" stands for an MD5 digest.
QByteArray Expand(QByteArray text)
{
    return text.replace("{M}", kMd5);
}

// What a line was read as: "name|sum|method" with the name's NULs, tabs,
// replacement characters and kept invalid bytes ("<FF>") made visible.
std::string Show(const TDigestLine& line)
{
    QString name = line.FileName;
    name.replace(QChar(0), QStringLiteral("<NUL>"));
    name.replace(u'\t', QStringLiteral("<TAB>"));
    name.replace(QChar(0xFFFD), QStringLiteral("<?>"));
    for (char16_t escaped = 0xDC80; escaped <= 0xDCFF; ++escaped) {
        name.replace(QChar(escaped), QStringLiteral("<%1>").arg(escaped - 0xDC00, 2, 16).toUpper());
    }
    return (name + u'|' + line.Sum + u'|' + QString::number(line.Method)).toStdString();
}

class HostileDigest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString WriteDigest(const QByteArray& bytes)
    {
        const QString path = FDir.filePath(QStringLiteral("digest"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // The entries the file yields, in file order, as the digest reader
    // would see them.
    std::vector<std::string> Entries(const QByteArray& bytes)
    {
        TDigestLineReader reader;
        QString error;
        EXPECT_TRUE(reader.Open(WriteDigest(bytes), &error)) << error.toStdString();
        std::vector<std::string> entries;
        QString line;
        while (reader.ReadLine(line)) {
            if (IsDigestCommentLine(line)) {
                continue;
            }
            if (const auto entry = FGrammar.MatchDigestLine(line)) {
                entries.push_back(Show(*entry));
            }
        }
        EXPECT_FALSE(reader.Failed());
        return entries;
    }

    QTemporaryDir FDir;
    TDigestGrammar FGrammar;
};

QByteArray Utf16(const QByteArray& utf8, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(QString::fromUtf8(utf8));
}

TEST_F(HostileDigest, DamagedBytesAndLineEnds)
{
    const std::string md5 = std::string("|") + kMd5 + "|4";
    const QByteArray twoLines = Expand("; header\r\n{M} *a.txt\r\n{M} *b.txt\r\n");
    struct TCase {
        const char* Why;
        QByteArray Bytes;
        std::vector<std::string> Entries;
    };
    const TCase cases[] = {
        {"empty file", "", {}},
        {"only comments and empty lines", "; one\r\n;\r\n\r\n;two", {}},
        {"invalid UTF-8 in a name: read with its bytes kept", Expand("{M} *a\xff\xfe.txt\n"), {"a<FF><FE>.txt" + md5}},
        {"invalid UTF-8 in the digest: that line only is lost", Expand("{M}\xc3 *a\n{M} *b\n"), {"b" + md5}},
        {"NUL inside a name stays in the name", Expand(Raw("{M} *a\0b\n")), {"a<NUL>b" + md5}},
        {"NUL inside the digest", Expand(Raw("d41d\0{M} *a\n{M} *b\n")), {"b" + md5}},
        {"NUL line between entries", Expand(Raw("{M} *a\n\0\n{M} *b\n")), {"a" + md5, "b" + md5}},
        {"byte-order mark before a header", "\xEF\xBB\xBF" + twoLines, {"a.txt" + md5, "b.txt" + md5}},
        {"UTF-16 LE with mark: no line is read", Utf16(twoLines, QStringConverter::Utf16LE), {}},
        {"UTF-16 BE with mark: no line is read", Utf16(twoLines, QStringConverter::Utf16BE), {}},
        {"lone CR line ends", Expand("{M} *a\r{M} *b\r"), {"a" + md5, "b" + md5}},
        {"CR LF, LF and CR mixed, no final end", Expand("{M} *a\r\n{M} *b\n{M} *c\r\r\n{M} *d"),
            {"a" + md5, "b" + md5, "c" + md5, "d" + md5}},
        {"blanks at the end of a name belong to it", Expand("{M} *a \n{M} *b\t\n{M}  c \n"),
            {"a " + md5, "b<TAB>" + md5, "c " + md5}},
        {"an SFV name ends before the blanks", "a b \t 0a1b2c3d\n", {"a b|0a1b2c3d|1"}},
        {"Windows path kept as written here", Expand("{M} *C:\\data\\a.txt\r\n"), {"C:\\data\\a.txt" + md5}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(Entries(c.Bytes), c.Entries);
    }
}

// None of these may make an expression backtrack over the line: the
// grammar classifies each in one pass, and the reader skips them (no real
// name is that long) without holding them, reading on after them.
TEST_F(HostileDigest, OneMegabyteLines)
{
    constexpr qsizetype kSize = 1 << 20;
    const QByteArray name(kSize, 'n');
    EXPECT_EQ(Entries(Expand("{M} *") + name + Expand("\r\n{M} *after\r\n")),
        std::vector<std::string>{std::string("after|") + kMd5 + "|4"});

    const QByteArray shapes[] = {
        QByteArray(kSize, 'a'), // all hex digits
        QByteArray("abcd ").repeated(kSize / 5), // hex words
        QByteArray("?MD5*").repeated(kSize / 5), // markers
        QByteArray(kSize, '*'), // stars
        QByteArray("a \t").repeated(kSize / 3) + "0a1b2c3d", // short blank runs before a digest
        QByteArray("\xff").repeated(kSize), // invalid UTF-8
        QByteArray("\xe4\xb8\xad").repeated(kSize / 3), // three-byte characters
        Expand("{M}") + QByteArray(kSize, ' ') + "x", // digest, then a long blank run
    };
    for (const QByteArray& shape : shapes) {
        SCOPED_TRACE(shape.left(16).toStdString());
        FGrammar.ClassifyDigestLine(DecodeUtf8Escaped(shape));
        FGrammar.ClassifyDigestLine(QStringLiteral("\\") + DecodeUtf8Escaped(shape));
        const std::vector<std::string> got = Entries(shape + "\n" + Expand("{M} *after\n"));
        EXPECT_EQ(got, std::vector<std::string>{std::string("after|") + kMd5 + "|4"}) << "the line after is still read";
    }
}

TEST_F(HostileDigest, MillionLinesReadInOrder)
{
    // Mostly comments, so that the test weighs the reader, not the grammar.
    constexpr int kLines = 1000000;
    QByteArray bytes;
    bytes.reserve(kLines * 12);
    for (int i = 0; i < kLines; ++i) {
        bytes += i % 1000 == 999 ? Expand("{M} *f") + QByteArray::number(i) + "\r\n" : QByteArray(";c\r\n");
    }
    TDigestLineReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(WriteDigest(bytes), &error)) << error.toStdString();
    int lines = 0;
    int entries = 0;
    QString line;
    QString last;
    while (reader.ReadLine(line)) {
        ++lines;
        if (!IsDigestCommentLine(line)) {
            ++entries;
            last = line;
        }
    }
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(lines, kLines);
    EXPECT_EQ(entries, kLines / 1000);
    EXPECT_EQ(last, QString::fromLatin1(Expand("{M} *f999999")));
}

using test::TFileSizeLimit;

// A digest small enough to stay in the write buffer until the end fails
// only when it is put in place; the older digest must survive that too.
TEST_F(HostileDigest, SmallDigestOnAFullDiskKeepsTheOldOne)
{
    const QString target = FDir.filePath(QStringLiteral("checksums.md5"));
    const QByteArray old = "old digest\r\n";
    WriteDigest(old);
    ASSERT_TRUE(QFile::rename(FDir.filePath(QStringLiteral("digest")), target));
    QString error;
    bool committed = true;
    {
        TDigestWriter writer;
        const TFileSizeLimit limit(1024);
        ASSERT_TRUE(writer.Open(target, &error)) << error.toStdString();
        for (int i = 0; i < 40; ++i) {
            writer.WriteLine(QString::fromLatin1(Expand("{M} *file")) + QString::number(i));
        }
        committed = writer.Commit(&error);
    }
    EXPECT_FALSE(committed);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(target))) << error.toStdString();
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("checksums.md5")});
}

} // namespace
} // namespace corva
