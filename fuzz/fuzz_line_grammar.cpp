// One line of a digest file through the line grammar. A decided line must be
// taken from the line's own text (GNU-escaped names and Tiger's byte order
// aside) and name a method; written back in any digest format, it must read
// the same wherever the format can carry it.
#include "formats/DigestFormat.h"
#include "formats/DigestGrammar.h"
#include "hash/HashMethods.h"
#include "platform/FileAccess.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace corva;

[[noreturn]] void Fail(const char* what, const QString& line, const QString& detail = {})
{
    std::fprintf(stderr, "%s\n  line: %s\n  %s\n", what, qUtf8Printable(line), qUtf8Printable(detail));
    std::abort();
}

QString Describe(const TDigestLine& m)
{
    return QStringLiteral("name [%1] sum [%2] method %3").arg(m.FileName, m.Sum).arg(m.Method);
}

bool IsHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool IsWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

bool AllHex(QStringView text)
{
    for (const QChar c : text) {
        if (!IsHex(c)) {
            return false;
        }
    }
    return true;
}

// Names that SFV and sha1sum lines cannot mistake for part of a digest or a
// marker: printable ASCII starting with a word character,
// at least two characters (the expressions want a word character and more),
// no marker or separator characters, no trailing blank, and no trailing word
// of four or more hex digits (that would read as an SFV digest).
bool IsPlainName(const QString& name)
{
    if (name.size() < 2 || !IsWord(name.front()) || name.back() == u' ') {
        return false;
    }
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7E || u == u'*' || u == u'|' || u == u'?') {
            return false;
        }
    }
    const QStringView lastWord = QStringView(name).sliced(name.lastIndexOf(u' ') + 1);
    return lastWord.size() < 4 || !AllHex(lastWord);
}

// GNU's escaping of a name in an escaped line, whatever it holds.
QString GnuEscaped(const QString& name)
{
    QString escaped = name;
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    escaped.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
    return escaped;
}

// Tiger digests of other tools give the hash's bytes in order; ours print
// each 64-bit word most significant digit first.
QString TigerWordsReversed(const QString& sum)
{
    QString bytes = sum;
    for (qsizetype word = 0; word + 16 <= sum.size(); word += 16) {
        for (qsizetype i = 0; i < 8; ++i) {
            bytes[word + 2 * i] = sum[word + 14 - 2 * i];
            bytes[word + 2 * i + 1] = sum[word + 15 - 2 * i];
        }
    }
    return bytes;
}

// Lengths that some method, ours or not, gives its digests.
bool IsDigestLength(qsizetype digits)
{
    for (const qsizetype known : {8, 32, 40, 48, 56, 64, 96, 128}) {
        if (digits == known) {
            return true;
        }
    }
    return false;
}

void CheckRoundTrip(TDigestGrammar& grammar, const QString& line, const TDigestLine& m)
{
    THashDigests digests;
    digests[static_cast<std::size_t>(m.Method)] = m.Sum;
    const bool plain = IsPlainName(m.FileName);
    for (const TDigestFormat format : {dfMd5sum, dfFileCheckMD5, dfSfv, dfSha1sum}) {
        // md5sum lines carry any name, FileCheckMD5 any it can hold, the
        // others plain ones.
        if (!DigestNameFits(m.FileName, format) || (format != dfMd5sum && format != dfFileCheckMD5 && !plain)) {
            continue;
        }
        const QString written = FormatDigestEntry(m.FileName, {}, digests, format);
        if (IsDigestCommentLine(written)) {
            Fail("written line reads as a comment", line, written);
        }
        // SFV lines are read from an SFV file: elsewhere a name of eight hex
        // digits and blanks reads as a GNU line's digest, as GNU would read it.
        static TDigestGrammar sfvGrammar;
        static const bool hinted = (sfvGrammar.SetNameHint(DigestNameHint(QStringLiteral("checksums.sfv"))), true);
        (void)hinted;
        TDigestGrammar& reader = format == dfSfv ? sfvGrammar : grammar;
        const std::optional<TDigestLine> again = reader.MatchDigestLine(written);
        if (!again) {
            Fail("written line not recognised", line, written);
        }
        if (again->FileName != m.FileName || again->Sum != m.Sum || again->Method != m.Method) {
            Fail("written line reads differently", line,
                written + QStringLiteral("\n  was ") + Describe(m) + QStringLiteral("\n  now ") + Describe(*again));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TDigestGrammar grammar;

    // The reader hands out lines without their end, decoded as it does.
    QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            bytes = bytes.first(i);
            break;
        }
    }
    const QString line = DecodeUtf8Escaped(bytes);

    // Comment lines included: the reader skips them, but the grammar must
    // not trip over them either.
    const std::optional<TDigestLine> m = grammar.MatchDigestLine(line);
    if (!m) {
        return 0;
    }
    if (m->Method < 0 || m->Method >= hash::HashMethodCount) {
        Fail("method out of range", line, Describe(*m));
    }
    if (m->FileName.isEmpty() || (!line.contains(m->FileName) && !line.contains(GnuEscaped(m->FileName)))) {
        Fail("name not taken from the line", line, Describe(*m));
    }
    if (m->Sum.size() < 4 || !AllHex(m->Sum)
        || (!line.contains(m->Sum) && !line.contains(TigerWordsReversed(m->Sum)))) {
        Fail("digest not taken from the line", line, Describe(*m));
    }
    const bool rightLength = m->Sum.size() == hash::HashMethodDigits(m->Method);
    // Only a marker or a tag may pair a method with a digest of a length
    // that another method has; a digest of no method's length is tested
    // with the line's default (such a file then fails its test).
    const QString marker = u'?' + QString::fromStdString(hash::HashMethodName(m->Method));
    const bool tagged = line.contains(u'(') && line.contains(u'=');
    if (!rightLength && !line.contains(marker) && !tagged && IsDigestLength(m->Sum.size())) {
        Fail("digest length does not fit its unmarked method", line, Describe(*m));
    }
    if (rightLength) {
        CheckRoundTrip(grammar, line, *m);
    }
    return 0;
}
