#include "formats/DigestGrammar.h"

#include "formats/DigestFormat.h"

#include "hash/HashMethods.h"
#include "platform/FileAccess.h"

#include <QDir>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace corva {

namespace {

using hash::THashMethod;

// Invalid bytes are kept as escapes rather than replaced, so that a name
// written by a system that does not use UTF-8 still opens its file.
QString DecodeUtf8(QByteArrayView bytes)
{
    return DecodeUtf8Escaped(bytes);
}

// What the expressions see: UTF-8 in which every lone surrogate (an escaped
// byte among them) stands as U+FFFD, so that PCRE2 gets valid UTF-8 and every
// UTF-16 unit of the line is one character of the subject.
QByteArray MatchSubject(const QString& line)
{
    bool lone = false;
    for (qsizetype i = 0; i < line.size() && !lone; ++i) {
        const char16_t unit = line[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < line.size() && QChar::isLowSurrogate(line[i + 1].unicode())) {
            ++i;
        } else {
            lone = QChar::isSurrogate(unit);
        }
    }
    if (!lone) {
        return line.toUtf8();
    }
    QString valid = line;
    for (qsizetype i = 0; i < valid.size(); ++i) {
        const char16_t unit = valid[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < valid.size() && QChar::isLowSurrogate(valid[i + 1].unicode())) {
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            valid[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return valid.toUtf8();
}

// The UTF-16 units that bytes [from, to) of a subject made by MatchSubject
// stand for; both ends must lie on character boundaries.
qsizetype UnitsIn(const QByteArray& subject, qsizetype from, qsizetype to)
{
    qsizetype units = 0;
    for (qsizetype i = from; i < to; ++i) {
        const auto byte = static_cast<unsigned char>(subject[i]);
        units += (byte & 0xC0) != 0x80 ? 1 : 0;
        units += byte >= 0xF0 ? 1 : 0; // a surrogate pair
    }
    return units;
}

struct TCodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct TCompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

using TCodePtr = std::unique_ptr<pcre2_code, TCodeDeleter>;
using TMatchDataPtr = std::unique_ptr<pcre2_match_data, TMatchDataDeleter>;
using TCompileContextPtr = std::unique_ptr<pcre2_compile_context, TCompileContextDeleter>;

struct TExpressionDef {
    const char* Pattern;
    THashMethod DefaultMethod;
    bool ShortenBlankRuns;
    bool NameFirst; // the SFV shape: never an escaped GNU line
};

// Tried in this order; the first that matches and yields a method decides.
constexpr std::array<TExpressionDef, 4> kExpressions{{
    {R"(^(?:\?(?P<method>\w+)\*)?(?P<sum>[a-fA-F0-9]{40}+) \*(?P<FileName>\w.+)$)", THashMethod::SHA1, false, false},
    {R"(^(?P<sum>[a-fA-F0-9]{4,}+) *(?:\?(?P<method>\w+))?[*|](?P<FileName>.+)$)", THashMethod::MD5, false, false},
    {R"(^(?P<FileName>.+?)[ \t]+(?:\?(?P<method>\w+)\*)?(?P<sum>[a-fA-F0-9]{4,}+)$)", THashMethod::CRC32, true, true},
    {R"(^(?:\?(?P<method>\w+)\*)?(?P<sum>[a-fA-F0-9]{4,}+) +(?P<FileName>\w.+)$)", THashMethod::SHA1, false, false},
}};
constexpr std::size_t kSfvExpression = 2;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The lazy name of the SFV expression retries the rest of a run of blanks
// after every blank in it, which is quadratic in the run's length (a line of
// a million blanks would take minutes). Only where a run starts, and whether
// it has a second blank, can change the match: the name ends before a run or,
// for a run that starts the line, after its first blank. So the expression
// is run on the line with every run cut to two blanks, and the groups are
// mapped back; origin[i] is the line offset of byte i of the shortened text.
bool ShortenBlankRuns(const QByteArray& line, QByteArray& shortened, std::vector<qsizetype>& origin)
{
    qsizetype run = 0;
    bool longRun = false;
    for (const char c : line) {
        run = IsBlank(c) ? run + 1 : 0;
        longRun = longRun || run > 2;
    }
    if (!longRun) {
        return false;
    }
    shortened.clear();
    shortened.reserve(line.size());
    origin.clear();
    origin.reserve(static_cast<std::size_t>(line.size()));
    run = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        run = IsBlank(c) ? run + 1 : 0;
        if (run <= 2) {
            shortened += c;
            origin.push_back(i);
        }
    }
    return true;
}

// The method a digest of this length most likely belongs to, for lines that
// carry no marker; -1 when none of ours has digests of that length.
int MethodForDigits(qsizetype digits)
{
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        if (method.LengthDefault && method.Digits() == digits) {
            return method.Ordinal();
        }
    }
    return -1;
}

// SHA-224 and SHA3-224 are the common methods whose length none of ours has.
constexpr qsizetype kForeignOnlyDigits = 56;

bool IsDigestLength(qsizetype digits)
{
    return MethodForDigits(digits) >= 0 || digits == kForeignOnlyDigits;
}

int MethodForToken(const QString& token)
{
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        if (token == QLatin1String(method.Name)) {
            return method.Ordinal();
        }
    }
    return -1;
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool IsAsciiAlnum(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsLineBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype HexRun(const QString& line, qsizetype from)
{
    qsizetype end = from;
    while (end < line.size() && IsHexDigit(line[end])) {
        ++end;
    }
    return end - from;
}

// The method of a BSD line's tag ("MD5 (name) = digest"), and whether its
// digest is in the order other tools print it; -1 for a tag of a method we
// lack.
struct TTag {
    int Method = -1;
    bool ForeignOrder = false;
};

TTag FindTag(QStringView tag)
{
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        for (std::size_t i = 0; i < method.Tags.size() && method.Tags[i] != nullptr; ++i) {
            if (tag.compare(QLatin1String(method.Tags[i]), Qt::CaseInsensitive) == 0) {
                // The first tag is the one other tools write, with the
                // digest in their order (rhash's TIGER); a further one such
                // as TIGER192 only we would write, in ours.
                return {method.Ordinal(), i == 0};
            }
        }
    }
    return {};
}

// GNU's escaping of a name with a line break or a backslash: "\\", "\n"
// and "\r"; any other escape makes the line unreadable, as for GNU.
std::optional<QString> UnescapeGnuName(const QString& name)
{
    QString plain;
    plain.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != u'\\') {
            plain += name[i];
            continue;
        }
        if (++i == name.size()) {
            return std::nullopt;
        }
        switch (name[i].unicode()) {
        case u'\\':
            plain += u'\\';
            break;
        case u'n':
            plain += u'\n';
            break;
        case u'r':
            plain += u'\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return plain;
}

// What the groups of an expression, or one of the fixed shapes, took.
struct TRawLine {
    QString FileName;
    QString Sum;
    QString Token; // the method marker or BSD tag; empty when there is none
};

class TExpression {
public:
    TExpression(const TExpressionDef& def, pcre2_compile_context* context)
        : FDefaultMethod(static_cast<int>(def.DefaultMethod))
        , FShortenBlankRuns(def.ShortenBlankRuns)
        , FNameFirst(def.NameFirst)
    {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(def.Pattern), PCRE2_ZERO_TERMINATED,
            PCRE2_UTF | PCRE2_MULTILINE, &errorCode, &errorOffset, context));
        if (!FCode && errorCode == PCRE2_ERROR_HEAP_FAILED) {
            throw std::bad_alloc();
        }
        if (!FCode) {
            std::array<PCRE2_UCHAR, 256> message{};
            pcre2_get_error_message(errorCode, message.data(), message.size());
            throw std::runtime_error("Digest expression does not compile at offset " + std::to_string(errorOffset)
                + ": " + reinterpret_cast<const char*>(message.data()));
        }
        FMatchData.reset(pcre2_match_data_create_from_pattern(FCode.get(), nullptr));
        if (!FMatchData) {
            throw std::bad_alloc();
        }
        FSumGroup = GroupNumber("sum");
        FMethodGroup = GroupNumber("method");
        FFileNameGroup = GroupNumber("FileName");
    }

    int DefaultMethod() const { return FDefaultMethod; }
    bool NameFirst() const { return FNameFirst; }

    // text is MatchSubject(source); the groups are taken from source itself.
    std::optional<TRawLine> Match(const QString& source, const QByteArray& text)
    {
        const QByteArray* subject = &text;
        if (FShortenBlankRuns && ShortenBlankRuns(text, FShortened, FOrigin)) {
            subject = &FShortened;
        } else {
            FOrigin.clear();
        }
        const int rc = pcre2_match(FCode.get(), reinterpret_cast<PCRE2_SPTR>(subject->constData()),
            static_cast<PCRE2_SIZE>(subject->size()), 0, PCRE2_NOTEMPTY, FMatchData.get(), nullptr);
        if (rc <= 0) {
            return std::nullopt;
        }
        TRawLine raw;
        raw.Token = Group(source, text, rc, FMethodGroup);
        raw.Sum = Group(source, text, rc, FSumGroup);
        raw.FileName = Group(source, text, rc, FFileNameGroup);
        return raw;
    }

private:
    int GroupNumber(const char* name) const
    {
        const int number = pcre2_substring_number_from_name(FCode.get(), reinterpret_cast<PCRE2_SPTR>(name));
        if (number < 0) {
            throw std::logic_error(std::string("Digest expression lacks the group ") + name);
        }
        return number;
    }

    // Empty for a group that took no part in the match.
    QString Group(const QString& line, const QByteArray& text, int matchCount, int number) const
    {
        if (number >= matchCount) {
            return {};
        }
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(FMatchData.get());
        const PCRE2_SIZE start = offsets[2 * number];
        const PCRE2_SIZE end = offsets[2 * number + 1];
        if (start == PCRE2_UNSET || end == PCRE2_UNSET || end <= start) {
            return {};
        }
        qsizetype first = static_cast<qsizetype>(start);
        qsizetype last = static_cast<qsizetype>(end) - 1;
        if (!FOrigin.empty()) {
            first = FOrigin[start];
            last = FOrigin[end - 1];
        }
        return line.mid(UnitsIn(text, 0, first), UnitsIn(text, first, last + 1));
    }

    TCodePtr FCode;
    TMatchDataPtr FMatchData;
    int FDefaultMethod;
    bool FShortenBlankRuns;
    bool FNameFirst;
    QByteArray FShortened;
    std::vector<qsizetype> FOrigin;
    int FSumGroup = 0;
    int FMethodGroup = 0;
    int FFileNameGroup = 0;
};

// "TAG (name) = digest", also "TAG(name)= digest" and rhash's padded tags;
// the name runs to the last ") = " before the digest.
std::optional<TRawLine> ParseBsdLine(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && IsLineBlank(line[i])) {
        ++i;
    }
    const qsizetype tagStart = i;
    if (i == line.size() || !IsAsciiAlnum(line[i].unicode()) || line[i].isDigit()) {
        return std::nullopt;
    }
    while (
        i < line.size() && (IsAsciiAlnum(line[i].unicode()) || line[i] == u'-' || line[i] == u'_' || line[i] == u'/')) {
        ++i;
    }
    const qsizetype tagEnd = i;
    while (i < line.size() && line[i] == u' ') {
        ++i;
    }
    if (tagEnd - tagStart < 2 || i == line.size() || line[i] != u'(') {
        return std::nullopt;
    }
    const qsizetype nameStart = i + 1;
    qsizetype k = line.size();
    while (k > nameStart && IsHexDigit(line[k - 1])) {
        --k;
    }
    const qsizetype sumStart = k;
    if (line.size() - sumStart < 8) {
        return std::nullopt;
    }
    if (k > nameStart && line[k - 1] == u' ') {
        --k;
    }
    if (k <= nameStart || line[k - 1] != u'=') {
        return std::nullopt;
    }
    --k;
    if (k > nameStart && line[k - 1] == u' ') {
        --k;
    }
    if (k <= nameStart || line[k - 1] != u')') {
        return std::nullopt;
    }
    const qsizetype nameEnd = k - 1;
    if (nameEnd <= nameStart) {
        return std::nullopt;
    }
    return TRawLine{
        line.mid(nameStart, nameEnd - nameStart), line.mid(sumStart), line.mid(tagStart, tagEnd - tagStart)};
}

// GNU's own shape: blanks, a digest of a length some method has, a blank,
// then " " (text mode) or "*" (binary mode) and the name, taken verbatim.
// With singleBlank, also the digest, one blank and the name (BSD "md5 -r").
std::optional<TRawLine> ParseGnuLine(const QString& line, bool singleBlank)
{
    qsizetype i = 0;
    while (i < line.size() && IsLineBlank(line[i])) {
        ++i;
    }
    const qsizetype digits = HexRun(line, i);
    if (!IsDigestLength(digits)) {
        return std::nullopt;
    }
    const qsizetype blank = i + digits;
    if (blank + 1 >= line.size() || !IsLineBlank(line[blank])) {
        return std::nullopt;
    }
    qsizetype nameStart = blank + 1;
    if (line[nameStart] == u' ' || line[nameStart] == u'*') {
        ++nameStart;
    } else if (!singleBlank || line[nameStart] == u'?') {
        // "?" after one blank begins a method marker of ours, never a name.
        return std::nullopt;
    }
    if (nameStart >= line.size()) {
        return std::nullopt;
    }
    return TRawLine{line.mid(nameStart), line.mid(i, digits), {}};
}

// The sha1sum format's line of another method, "?TOKEN*digest  name", with
// the token's own length: read before the SFV expression can take a name
// with a hex tail for a digest, and whatever the name's first character.
std::optional<TRawLine> ParseMarkedTextLine(const QString& line)
{
    if (!line.startsWith(u'?')) {
        return std::nullopt;
    }
    const qsizetype star = line.indexOf(u'*', 1);
    if (star < 0) {
        return std::nullopt;
    }
    const QString token = line.mid(1, star - 1);
    const int method = MethodForToken(token);
    if (method < 0) {
        return std::nullopt;
    }
    const qsizetype digits = HexRun(line, star + 1);
    const qsizetype blanks = star + 1 + digits;
    if (digits != hash::HashMethodDigits(method) || blanks + 2 >= line.size() || line[blanks] != u' '
        || line[blanks + 1] != u' ') {
        return std::nullopt;
    }
    return TRawLine{line.mid(blanks + 2), line.mid(star + 1, digits), token};
}

enum class TResolution {
    Method, // a method of ours
    Unsupported, // a method we lack
    Contradicts, // a length the digest file's name rules out: no guess
    Unfit, // no method has digests of this length
};

struct TResolved {
    TResolution Kind = TResolution::Unfit;
    int Method = -1;
};

// The method of a line without marker or tag: the expression's default when
// the digest has its length, else the method of that length, unless the
// digest file's name says which method its lines use.
TResolved ResolveUnmarked(qsizetype digits, int defaultMethod, const TDigestNameHint& hint)
{
    if (hint.Unsupported) {
        return {TResolution::Unsupported};
    }
    if (hint.Method >= 0) {
        if (digits == hash::HashMethodDigits(hint.Method)) {
            return {TResolution::Method, hint.Method};
        }
        return IsDigestLength(digits) ? TResolved{TResolution::Contradicts}
                                      : TResolved{TResolution::Unfit, hint.Method};
    }
    if (defaultMethod >= 0 && digits == hash::HashMethodDigits(defaultMethod)) {
        return {TResolution::Method, defaultMethod};
    }
    if (const int method = MethodForDigits(digits); method >= 0) {
        return {TResolution::Method, method};
    }
    if (digits == kForeignOnlyDigits) {
        return {TResolution::Unsupported};
    }
    return {TResolution::Unfit, defaultMethod};
}

// A digest this short that fits no method is more likely a word of text
// than a damaged digest: such a line is not recognised rather than failed.
constexpr qsizetype kShortestGuessedDigest = 8;

// The verdict of one rule on a line.
struct TDecision {
    TLineVerdict Verdict = TLineVerdict::NotRecognised;
    TDigestLine Line;
    // Taken only when no other rule reads the line: a digest of no method's
    // length, or of another length than its marker's method.
    bool Guessed = false;
};

// With foreignOrder, a digest of the method's length is in the order other
// tools print it (rhash's TIGER) and comes back to ours.
TDecision EntryOf(const TRawLine& raw, int method, bool foreignOrder = false)
{
    TDecision decision;
    decision.Verdict = TLineVerdict::Entry;
    decision.Line.FileName = raw.FileName;
    decision.Line.Sum = raw.Sum;
    decision.Line.Method = method;
    const hash::THashMethodInfo* info = hash::FindHashMethod(method);
    if (foreignOrder && info != nullptr && raw.Sum.size() == info->Digits()) {
        decision.Line.Sum = hash::ForeignDigestText(*info, raw.Sum);
    }
    return decision;
}

TDecision UnsupportedLine()
{
    TDecision decision;
    decision.Verdict = TLineVerdict::Unsupported;
    return decision;
}

// Unmarked lines resolved by length come from other tools (rhash's Tiger
// digests are its bytes in order).
TDecision UnmarkedEntry(const TRawLine& raw, int method)
{
    return EntryOf(raw, method, true);
}

// Most digests are a few KiB: the reader's buffer starts at this and doubles
// only when a line fills it, so a small file costs one small allocation.
constexpr qsizetype kFirstChunk = 4 * 1024;

bool IsAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

char16_t AsciiLower(char16_t c)
{
    return IsAsciiUpper(c) ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

} // namespace

bool IsDigestCommentLine(const QString& line)
{
    return line.isEmpty() || line.front() == u';';
}

bool IsDigestErrorLine(const QString& line)
{
    QString reason;
    QString name;
    return ReadErrorLine(line, reason, name);
}

namespace {

bool ClimbsOut(QStringView name, QChar separator)
{
    if (name.startsWith(separator)) {
        return true;
    }
    qsizetype depth = 0;
    for (const QStringView part : name.split(separator)) {
        if (part == u"..") {
            if (--depth < 0) {
                return true;
            }
        } else if (!part.isEmpty() && part != u".") {
            ++depth;
        }
    }
    return false;
}

} // namespace

bool IsNameOutsideBase(QStringView name)
{
    return ClimbsOut(name, u'/') || (name.contains(u'\\') && ClimbsOut(name.toString().replace(u'\\', u'/'), u'/'));
}

struct TDigestGrammar::TImpl {
    std::vector<TExpression> Expressions;
    TDigestNameHint Hint;

    // The rules in order on one line; with digestFirst (the rest of an
    // escaped line) only those of lines that begin with their digest.
    TDecision Decide(const QString& line, bool digestFirst)
    {
        // Only the expressions need the line as UTF-8; most lines are decided
        // before them.
        std::optional<QByteArray> converted;
        const auto subject = [&]() -> const QByteArray& {
            if (!converted) {
                converted = MatchSubject(line);
            }
            return *converted;
        };
        // SFV files read name-first lines first: "deadbeef  01234567" is an
        // SFV line there, a GNU line anywhere else.
        if (Hint.Sfv && !digestFirst) {
            TDecision sfv = DecideByExpression(Expressions[kSfvExpression], line, subject());
            if (sfv.Verdict == TLineVerdict::Entry && !sfv.Guessed) {
                return sfv;
            }
        }
        if (const std::optional<TRawLine> bsd = ParseBsdLine(line)) {
            const TTag tag = FindTag(bsd->Token);
            return tag.Method >= 0 ? EntryOf(*bsd, tag.Method, tag.ForeignOrder) : UnsupportedLine();
        }
        if (const std::optional<TRawLine> gnu = ParseGnuLine(line, false)) {
            if (const std::optional<TDecision> decided = DecideUnmarked(*gnu, -1)) {
                return *decided;
            }
        }
        if (const std::optional<TRawLine> marked = ParseMarkedTextLine(line)) {
            return EntryOf(*marked, MethodForToken(marked->Token));
        }
        // The first expression that yields a method decides; a digest of a
        // method we lack, or of no method's length, only when none does.
        std::optional<TDecision> fallback;
        for (TExpression& expression : Expressions) {
            if (digestFirst && expression.NameFirst()) {
                continue;
            }
            TDecision decision = DecideByExpression(expression, line, subject());
            if (decision.Verdict == TLineVerdict::Entry && !decision.Guessed) {
                return decision;
            }
            if (decision.Verdict == TLineVerdict::Unsupported) {
                if (!fallback || fallback->Verdict != TLineVerdict::Unsupported) {
                    fallback = decision;
                }
            } else if (decision.Verdict == TLineVerdict::Entry && !fallback) {
                fallback = decision;
            }
        }
        // "<digest> <name>" as BSD's md5 -r writes it, for names the
        // expressions refuse.
        if (const std::optional<TRawLine> reversed = ParseGnuLine(line, true)) {
            if (const std::optional<TDecision> decided = DecideUnmarked(*reversed, -1)) {
                if (decided->Verdict == TLineVerdict::Entry && !decided->Guessed) {
                    return *decided;
                }
            }
        }
        return fallback.value_or(TDecision{});
    }

    TDecision DecideByExpression(TExpression& expression, const QString& line, const QByteArray& subject)
    {
        const std::optional<TRawLine> raw = expression.Match(line, subject);
        if (!raw) {
            return {};
        }
        if (!raw->Token.isEmpty()) {
            const int method = MethodForToken(raw->Token);
            if (method < 0) {
                return {};
            }
            // A marker is trusted whatever the digest's length, unless a later
            // expression reads the line with a digest of the marker's length
            // ("20240115 ?MD5*<digest>" is an SFV line, not an md5sum one).
            TDecision marked = EntryOf(*raw, method);
            marked.Guessed = raw->Sum.size() != hash::HashMethodDigits(method);
            return marked;
        }
        // An SFV line's CRC32 is its format's, not a guess by length: the
        // digest file's name does not overrule it.
        TDecision decision;
        if (expression.NameFirst() && !Hint.Unsupported
            && raw->Sum.size() == hash::HashMethodDigits(expression.DefaultMethod())) {
            decision = EntryOf(*raw, expression.DefaultMethod());
        } else {
            decision = DecideUnmarked(*raw, expression.DefaultMethod()).value_or(TDecision{});
        }
        if (expression.NameFirst() && decision.Verdict == TLineVerdict::Entry) {
            decision.Line.AlternativeName = BlankTailedName(line, raw->FileName.size());
        }
        return decision;
    }

    // The name of an SFV line (a prefix of it) with the blanks after it but
    // one; empty when only one blank follows.
    static QString BlankTailedName(const QString& line, qsizetype nameLength)
    {
        qsizetype end = nameLength;
        while (end < line.size() && IsLineBlank(line[end])) {
            ++end;
        }
        return end - nameLength > 1 ? line.left(end - 1) : QString();
    }

    // Nothing when the length contradicts the digest file's name.
    std::optional<TDecision> DecideUnmarked(const TRawLine& raw, int defaultMethod) const
    {
        const TResolved resolved = ResolveUnmarked(raw.Sum.size(), defaultMethod, Hint);
        switch (resolved.Kind) {
        case TResolution::Method:
            return UnmarkedEntry(raw, resolved.Method);
        case TResolution::Unsupported:
            return UnsupportedLine();
        case TResolution::Unfit:
            if (resolved.Method >= 0 && raw.Sum.size() >= kShortestGuessedDigest) {
                TDecision guessed = EntryOf(raw, resolved.Method);
                guessed.Guessed = true;
                return guessed;
            }
            return std::nullopt;
        case TResolution::Contradicts:
            break;
        }
        return std::nullopt;
    }
};

TDigestGrammar::TDigestGrammar()
    : FImpl(std::make_unique<TImpl>())
{
    const TCompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) {
        throw std::bad_alloc();
    }
    // Lines end at LF, CR LF and CR only, as the line reader splits them: a
    // vertical tab or U+2028 in a name is part of the name.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    FImpl->Expressions.reserve(kExpressions.size());
    for (const TExpressionDef& def : kExpressions) {
        FImpl->Expressions.emplace_back(def, context.get());
    }
}

TDigestGrammar::~TDigestGrammar() = default;

void TDigestGrammar::SetNameHint(const TDigestNameHint& hint)
{
    FImpl->Hint = hint;
}

TLineMatch TDigestGrammar::ClassifyDigestLine(const QString& line)
{
    if (IsDigestCommentLine(line)) {
        return {TLineVerdict::Comment, {}};
    }
    // An escaped GNU line: a backslash first, and "\\", "\n", "\r" in the
    // name. A line that does not read so is tried as it stands (an SFV name
    // may begin with a backslash).
    qsizetype lead = 0;
    while (lead < line.size() && IsLineBlank(line[lead])) {
        ++lead;
    }
    if (lead < line.size() && line[lead] == u'\\') {
        const TDecision escaped = FImpl->Decide(line.mid(lead + 1), true);
        if (escaped.Verdict == TLineVerdict::Unsupported) {
            return {TLineVerdict::Unsupported, {}};
        }
        if (escaped.Verdict == TLineVerdict::Entry && !escaped.Guessed) {
            if (std::optional<QString> name = UnescapeGnuName(escaped.Line.FileName)) {
                TLineMatch match{TLineVerdict::Entry, escaped.Line};
                match.Line.FileName = *name;
                return match;
            }
        }
    }
    const TDecision decision = FImpl->Decide(line, false);
    // GNU skips "#" lines. Only an SFV line can begin with "#" (a name that
    // does): one in an SFV file is read, one elsewhere is counted, since it
    // may be a comment that ends in a number as well as a file.
    if (line.front() == u'#') {
        if (decision.Verdict != TLineVerdict::Entry || decision.Guessed) {
            return {TLineVerdict::Comment, {}};
        }
        if (!FImpl->Hint.Sfv) {
            return {TLineVerdict::NotRecognised, {}};
        }
    }
    return {decision.Verdict, decision.Line};
}

std::optional<TDigestLine> TDigestGrammar::MatchDigestLine(const QString& line)
{
    TLineMatch match = ClassifyDigestLine(line);
    if (match.Verdict != TLineVerdict::Entry) {
        return std::nullopt;
    }
    return std::move(match.Line);
}

namespace {

// The digest file's name without its folder, in lower case, then what
// remains of its last part once "sums" or "sum" is cut off: "MD5SUMS" and
// "x.md5" give "md5", "x.sha256sum" gives "sha256".
QString NameKey(const QString& digestFileName)
{
    QString name = QDir::fromNativeSeparators(digestFileName);
    name = name.mid(name.lastIndexOf(u'/') + 1).toLower();
    QString key = name.mid(name.lastIndexOf(u'.') + 1);
    for (const QLatin1String suffix : {QLatin1String("sums"), QLatin1String("sum")}) {
        if (key.endsWith(suffix) && key.size() > suffix.size()) {
            key.chop(suffix.size());
            break;
        }
    }
    return key;
}

} // namespace

TDigestNameHint DigestNameHint(const QString& digestFileName)
{
    // Methods we lack whose digests have lengths of ours (BLAKE2b's 128
    // digits look like SHA-512's), so a guess by length would fail every file.
    static constexpr const char* kForeign[] = {"sha224", "sha3", "b2", "blake", "b3", "xxh", "sm3", "whirlpool",
        "edonr", "snefru", "has160", "crc32c", "sha512t", "sha512-", "sha512_", "tth", "ed2k", "aich", "btih"};
    TDigestNameHint hint;
    const QString key = NameKey(digestFileName);
    hint.Sfv = key == QLatin1String("sfv");
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        for (const char* named : method.DigestNameKeys) {
            if (named != nullptr && key == QLatin1String(named)) {
                hint.Method = method.Ordinal();
                return hint;
            }
        }
    }
    for (const char* foreign : kForeign) {
        if (key.startsWith(QLatin1String(foreign))) {
            hint.Unsupported = true;
            return hint;
        }
    }
    return hint;
}

QStringList DigestLineNotices(const TDigestLineCounts& counts)
{
    QStringList notices;
    if (counts.NotVerified > 0) {
        notices << QStringLiteral("%1 files were not verified when the digest was made.").arg(counts.NotVerified);
    }
    if (counts.OutsideBase > 0) {
        notices << QStringLiteral("%1 names lie outside the base folder.").arg(counts.OutsideBase);
    }
    return notices;
}

QStringList DigestLineWarnings(const TDigestLineCounts& counts)
{
    QStringList warnings;
    if (counts.NotRecognised > 0) {
        warnings << QStringLiteral("WARNING: %1 lines are not recognised").arg(counts.NotRecognised);
    }
    if (counts.Unsupported > 0) {
        warnings << QStringLiteral("WARNING: %1 lines use a method Corvane does not support").arg(counts.Unsupported);
    }
    warnings << counts.UnreadableFolders;
    return warnings;
}

bool DigestsMatch(const QString& computed, const QString& expected)
{
    if (computed.size() != expected.size()) {
        return false;
    }
    // Most digests are written in the letter case they are computed in.
    if (computed == expected) {
        return true;
    }
    for (qsizetype i = 0; i < computed.size(); ++i) {
        if (AsciiLower(computed[i].unicode()) != AsciiLower(expected[i].unicode())) {
            return false;
        }
    }
    return true;
}

void TDigestLineReader::Reset()
{
    if (FFile.isOpen()) {
        FFile.close();
    }
    FBuffer.clear();
    FPos = 0;
    FEnd = 0;
    FEof = false;
    FFailed = false;
    FError = 0;
    FTooLong = false;
    FAtStart = true;
}

bool TDigestLineReader::Open(const QString& path, QString* error)
{
    Reset();
    QString reason;
#ifdef Q_OS_WIN
    FFile.setFileName(path);
    // FBuffer is the only buffer: a second one in QFile would copy every byte twice.
    if (!FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        reason = FFile.errorString();
    }
#else
    // By its bytes: a path that is not UTF-8 must open too.
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st { };
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        reason = QString::fromLocal8Bit(std::strerror(EISDIR));
        ::close(fd);
    } else if (!FFile.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        reason = FFile.errorString();
        ::close(fd);
    }
#endif
    if (!reason.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason);
        }
        FEof = true;
        return false;
    }
    return true;
}

bool TDigestLineReader::OpenStandardInput(QString* error)
{
    Reset();
    if (!FFile.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot read standard input. %1").arg(FFile.errorString());
        }
        FEof = true;
        return false;
    }
    return true;
}

bool TDigestLineReader::ReadLine(QString& line)
{
    FTooLong = false;
    if (FAtStart && !SkipByteOrderMark()) {
        return false;
    }
    // Where to look for the line end, relative to FPos; kept across refills so
    // that a long line is scanned once. A line past the limit is dropped as
    // it is read, so it never has to fit in memory.
    qsizetype scan = 0;
    bool skipping = false;
    for (;;) {
        const char* data = FBuffer.constData();
        const qsizetype size = FEnd;
        qsizetype end = FPos + scan;
        while (end < size && data[end] != '\n' && data[end] != '\r') {
            ++end;
        }
        if (end < size) {
            // A CR that ends the buffer may be the first half of CR LF.
            if (data[end] == '\r' && end + 1 == size && !FEof) {
                if (skipping) {
                    FPos = end;
                }
                scan = end - FPos;
                if (!Fill() && FFailed) {
                    return false;
                }
                continue;
            }
            qsizetype next = end + 1;
            if (data[end] == '\r' && next < size && data[next] == '\n') {
                ++next;
            }
            TakeLine(line, end, next, skipping);
            return true;
        }
        if (FEof) {
            if (FFailed || (FPos >= size && !skipping)) {
                return false;
            }
            TakeLine(line, size, size, skipping);
            return true;
        }
        if (size - FPos > MaxDigestLineBytes) {
            skipping = true;
            FPos = size;
        }
        scan = size - FPos;
        if (!Fill() && FFailed) {
            return false;
        }
    }
}

bool TDigestLineReader::SkipByteOrderMark()
{
    FAtStart = false;
    while (FEnd - FPos < 3 && !FEof) {
        if (!Fill() && FFailed) {
            return false;
        }
    }
    if (FEnd - FPos >= 3 && std::memcmp(FBuffer.constData() + FPos, "\xEF\xBB\xBF", 3) == 0) {
        FPos += 3;
    }
    return true;
}

void TDigestLineReader::TakeLine(QString& line, qsizetype end, qsizetype next, bool skipping)
{
    FTooLong = skipping || end - FPos > MaxDigestLineBytes;
    line = FTooLong ? QString() : DecodeUtf8(QByteArrayView(FBuffer.constData() + FPos, end - FPos));
    FPos = next;
}

bool TDigestLineReader::Fill()
{
    if (FEof) {
        return false;
    }
    // Drop what was handed out already, so the buffer only grows for a line
    // that does not fit.
    const qsizetype kept = FEnd - FPos;
    if (FPos > 0) {
        std::memmove(FBuffer.data(), FBuffer.constData() + FPos, static_cast<std::size_t>(kept));
        FPos = 0;
        FEnd = kept;
    }
    if (FBuffer.isEmpty()) {
        FBuffer.resize(kFirstChunk);
    } else if (kept == FBuffer.size()) {
        FBuffer.resize(2 * kept);
    }
    errno = 0;
    const qint64 got = FFile.isOpen() ? FFile.read(FBuffer.data() + kept, FBuffer.size() - kept) : 0;
    if (got <= 0) {
        FEof = true;
        FFailed = got < 0;
        FError = FFailed ? (errno != 0 ? errno : EIO) : 0;
        return false;
    }
    FEnd = kept + static_cast<qsizetype>(got);
    return true;
}

} // namespace corva
