// Names that are not valid UTF-8 keep their bytes from the file system or a
// digest file through text and back, and the line grammar reads them whole.
#include "formats/DigestFormat.h"
#include "formats/DigestGrammar.h"
#include "formats/DigestWriter.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace corva {
namespace {

constexpr int kMd5 = static_cast<int>(hash::THashMethod::MD5);
constexpr int kSha1 = static_cast<int>(hash::THashMethod::SHA1);
constexpr int kCrc32 = static_cast<int>(hash::THashMethod::CRC32);

// The escape of one byte that is not part of valid UTF-8.
QChar Esc(unsigned char byte)
{
    return QChar(static_cast<char16_t>(0xDC00 + byte));
}

// Text from UTF-16 units, so that lone surrogates can be spelled.
QString Units(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::string Hex(QStringView text)
{
    std::string out;
    for (const QChar c : text) {
        out += QString::number(c.unicode(), 16).rightJustified(4, u'0').toStdString() + ' ';
    }
    return out;
}

TEST(NameBytes, EveryByteStringSurvivesDecodingAndEncoding)
{
    struct TCase {
        const char* Why;
        QByteArray Bytes;
        QString Text;
    };
    const TCase cases[] = {
        {"empty", "", QString()},
        {"ASCII", "a b/c.txt", QStringLiteral("a b/c.txt")},
        {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", Units(u"\u00E9\u4E2D\U0001F600")},
        {"highest code point", "\xF4\x8F\xBF\xBF", Units(u"\U0010FFFF")},
        {"byte-order mark kept", "\xEF\xBB\xBFx", Units(u"\uFEFFx")},
        {"Latin-1 name", "caf\xE9.txt", QStringLiteral("caf") + Esc(0xE9) + QStringLiteral(".txt")},
        {"lone continuation byte", "\x80", QString(Esc(0x80))},
        {"0xFF", "a\xFF", QStringLiteral("a") + Esc(0xFF)},
        {"truncated at the end", "a\xE2\x82", QStringLiteral("a") + Esc(0xE2) + Esc(0x82)},
        {"truncated before ASCII", "\xF0\x9F\x98x", QString(Esc(0xF0)) + Esc(0x9F) + Esc(0x98) + u'x'},
        {"truncated before a valid character", "\xE2\xC3\xA9", QString(Esc(0xE2)) + QChar(0xE9)},
        {"overlong slash, two bytes", "\xC0\xAF", QString(Esc(0xC0)) + Esc(0xAF)},
        {"overlong slash, three bytes", "\xE0\x80\xAF", QString(Esc(0xE0)) + Esc(0x80) + Esc(0xAF)},
        {"overlong slash, four bytes", "\xF0\x80\x80\xAF", QString(Esc(0xF0)) + Esc(0x80) + Esc(0x80) + Esc(0xAF)},
        {"surrogate code point encoded", "\xED\xA0\x80", QString(Esc(0xED)) + Esc(0xA0) + Esc(0x80)},
        {"encoded escape U+DC80 is bytes too", "\xED\xB2\x80", QString(Esc(0xED)) + Esc(0xB2) + Esc(0x80)},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", QString(Esc(0xF4)) + Esc(0x90) + Esc(0x80) + Esc(0x80)},
        {"lead byte that never starts a character", "\xF5\x80", QString(Esc(0xF5)) + Esc(0x80)},
        {"NUL kept", QByteArray("a\0b", 3), QStringLiteral("a") + QChar(0) + u'b'},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const QString text = DecodeFileName(c.Bytes);
        EXPECT_EQ(text, c.Text) << Hex(text);
        EXPECT_EQ(EncodeFileName(text), c.Bytes);
        // Digest lines use the same scheme on every system.
        EXPECT_EQ(DecodeUtf8Escaped(c.Bytes), c.Text);
        EXPECT_EQ(EncodeUtf8Escaped(c.Text), c.Bytes);
    }
}

// Text that did not come from decoding: a lone U+DC80..U+DCFF is the byte it
// escapes (so a name holding a literal U+DC80 names the file with byte 0x80
// there), any other lone surrogate is U+FFFD and never an ASCII byte.
TEST(NameBytes, TextThatDidNotComeFromBytes)
{
    struct TCase {
        const char* Why;
        QString Text;
        QByteArray Bytes;
        QString ReadBack;
    };
    const TCase cases[] = {
        {"literal U+DC80 in a valid name",
            Units(u"a\xDC80"
                  u"b"),
            "a\x80"
            "b",
            Units(u"a\xDC80"
                  u"b")},
        {"escapes that spell valid UTF-8 read back as the character", QString(Esc(0xC3)) + Esc(0xA9), "\xC3\xA9",
            Units(u"\u00E9")},
        {"escape below 0x80 is not the ASCII byte",
            Units(u"a\xDC2F"
                  u"b"),
            "a\xEF\xBF\xBD"
            "b",
            Units(u"a\uFFFDb")},
        {"lone high surrogate",
            Units(u"\xD83D"
                  u"x"),
            "\xEF\xBF\xBDx", Units(u"\uFFFDx")},
        {"high surrogate at the end", Units(u"x\xD83D"), "x\xEF\xBF\xBD", Units(u"x\uFFFD")},
        {"pair before an escape", Units(u"\U0001F600\xDCFF"), "\xF0\x9F\x98\x80\xFF", Units(u"\U0001F600\xDCFF")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(EncodeFileName(c.Text), c.Bytes);
        EXPECT_EQ(DecodeFileName(c.Bytes), c.ReadBack);
    }
}

TEST(NameBytes, GrammarTakesNamesWithKeptBytesWhole)
{
    const QString md5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    const QString sha1 = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    const QString crc = QStringLiteral("00000000");
    // Escapes, a surrogate pair and a literal U+FFFD, so that every unit
    // after the first of them must still land on its place.
    const QString name = QStringLiteral("x") + Esc(0xE9) + Units(u"\U0001F600") + Esc(0xFF) + Units(u"\uFFFD.txt");
    struct TCase {
        const char* Why;
        QString Line;
        QString Sum;
        int Method;
    };
    const TCase cases[] = {
        {"md5sum", md5 + QStringLiteral(" *") + name, md5, kMd5},
        {"sha1sum", sha1 + QStringLiteral("  ") + name, sha1, kSha1},
        {"FileCheckMD5", md5 + u'|' + name, md5, kMd5},
        {"extended", sha1 + QStringLiteral(" ?SHA1*") + name, sha1, kSha1},
        {"SFV", name + u' ' + crc, crc, kCrc32},
        {"SFV with a long blank run", name + QString(40, u' ') + u'\t' + crc, crc, kCrc32},
    };
    TDigestGrammar grammar;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const std::optional<TDigestLine> got = grammar.MatchDigestLine(c.Line);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->FileName, name) << Hex(got->FileName);
        EXPECT_EQ(got->Sum, c.Sum);
        EXPECT_EQ(got->Method, c.Method);
    }
    // An escaped byte never stands in for a marker's "?" (Qt's own UTF-8
    // encoding writes "?" for a lone surrogate): the line is a GNU line of
    // a name that begins with that byte.
    const std::optional<TDigestLine> marker = grammar.MatchDigestLine(md5 + u' ' + Esc(0xBF) + QStringLiteral("MD5*a"));
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->FileName, Esc(0xBF) + QStringLiteral("MD5*a"));
    EXPECT_EQ(marker->Method, kMd5);
}

TEST(NameBytes, DigestFileKeepsTheBytesOfANameBothWays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("checksums.md5"));
    const QByteArray nameBytes = "caf\xE9/\xED\xA0\x80\xC3\xA9";
    const QString name = DecodeFileName(nameBytes);
    THashDigests digests;
    digests[kMd5] = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

    TDigestWriter writer;
    ASSERT_TRUE(writer.Open(path, nullptr));
    writer.WriteLine(FormatDigestEntry(name, {}, digests, dfMd5sum));
    QString error;
    ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), digests[kMd5].toLatin1() + " *" + nameBytes + "\r\n")
        << "written as the name's own bytes";
    file.close();

    TDigestLineReader reader;
    ASSERT_TRUE(reader.Open(path, &error)) << error.toStdString();
    QString line;
    ASSERT_TRUE(reader.ReadLine(line));
    TDigestGrammar grammar;
    const std::optional<TDigestLine> read = grammar.MatchDigestLine(line);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->FileName, name);
    EXPECT_EQ(EncodeFileName(read->FileName), nameBytes);
}

} // namespace
} // namespace corva
