#include "formats/DigestGrammar.h"

#include "hash/HashMethods.h"
#include "platform/FileAccess.h"

#include <QDir>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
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
};

// Tried in this order; the first that matches and yields a method decides.
constexpr std::array<TExpressionDef, 4> kExpressions{{
    {R"(^(?:\?(?P<method>\w+)\*)?(?P<sum>[a-fA-F0-9]{40}+) \*(?P<FileName>\w.+)$)", THashMethod::SHA1, false},
    {R"(^(?P<sum>[a-fA-F0-9]{4,}+) *(?:\?(?P<method>\w+))?[*|](?P<FileName>.+)$)", THashMethod::MD5, false},
    {R"(^(?P<FileName>.+?)[ \t]+(?:\?(?P<method>\w+)\*)?(?P<sum>[a-fA-F0-9]{4,}+)$)", THashMethod::CRC32, true},
    {R"(^(?:\?(?P<method>\w+)\*)?(?P<sum>[a-fA-F0-9]{4,}+) +(?P<FileName>\w.+)$)", THashMethod::SHA1, false},
}};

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
// carry no marker; -1 when no method has digests of that length.
int MethodForDigits(qsizetype digits)
{
    switch (digits) {
    case 8:
        return static_cast<int>(THashMethod::CRC32);
    case 32:
        return static_cast<int>(THashMethod::MD5);
    case 40:
        return static_cast<int>(THashMethod::SHA1);
    case 48:
        return static_cast<int>(THashMethod::TIGER192);
    case 64:
        return static_cast<int>(THashMethod::SHA256);
    case 96:
        return static_cast<int>(THashMethod::SHA384);
    case 128:
        return static_cast<int>(THashMethod::SHA512);
    default:
        return -1;
    }
}

int MethodForToken(const QString& token)
{
    for (int method = 0; method < hash::HashMethodCount; ++method) {
        if (token == QLatin1String(hash::HashMethodName(method).c_str())) {
            return method;
        }
    }
    return -1;
}

class TExpression {
public:
    TExpression(const TExpressionDef& def, pcre2_compile_context* context)
        : FDefaultMethod(static_cast<int>(def.DefaultMethod))
        , FShortenBlankRuns(def.ShortenBlankRuns)
    {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(def.Pattern), PCRE2_ZERO_TERMINATED,
            PCRE2_UTF | PCRE2_MULTILINE, &errorCode, &errorOffset, context));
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

    // text is MatchSubject(source); the groups are taken from source itself.
    std::optional<TDigestLine> Match(const QString& source, const QByteArray& text)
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
        const QString token = Group(source, text, rc, FMethodGroup);
        TDigestLine line;
        line.Sum = Group(source, text, rc, FSumGroup);
        if (token.isEmpty()) {
            // No marker: trust the default only when the digest has its length,
            // so that md5sum's text-mode lines are not taken as SHA1.
            line.Method = line.Sum.size() == hash::HashMethodDigits(FDefaultMethod) ? FDefaultMethod
                                                                                    : MethodForDigits(line.Sum.size());
        } else {
            line.Method = MethodForToken(token);
        }
        if (line.Method < 0) {
            return std::nullopt;
        }
        line.FileName = Group(source, text, rc, FFileNameGroup);
        return line;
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
    QByteArray FShortened;
    std::vector<qsizetype> FOrigin;
    int FSumGroup = 0;
    int FMethodGroup = 0;
    int FFileNameGroup = 0;
};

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

struct TDigestGrammar::TImpl {
    std::vector<TExpression> Expressions;
};

TDigestGrammar::TDigestGrammar()
    : FImpl(std::make_unique<TImpl>())
{
    const TCompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) {
        throw std::bad_alloc();
    }
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
    FImpl->Expressions.reserve(kExpressions.size());
    for (const TExpressionDef& def : kExpressions) {
        FImpl->Expressions.emplace_back(def, context.get());
    }
}

TDigestGrammar::~TDigestGrammar() = default;

std::optional<TDigestLine> TDigestGrammar::MatchDigestLine(const QString& line)
{
    const QByteArray subject = MatchSubject(line);
    for (TExpression& expression : FImpl->Expressions) {
        if (auto decided = expression.Match(line, subject)) {
            return decided;
        }
    }
    return std::nullopt;
}

bool DigestsMatch(const QString& computed, const QString& expected)
{
    if (computed.size() != expected.size()) {
        return false;
    }
    for (qsizetype i = 0; i < computed.size(); ++i) {
        if (AsciiLower(computed[i].unicode()) != AsciiLower(expected[i].unicode())) {
            return false;
        }
    }
    return true;
}

bool TDigestLineReader::Open(const QString& path, QString* error)
{
    if (FFile.isOpen()) {
        FFile.close();
    }
    FBuffer.clear();
    FPos = 0;
    FEnd = 0;
    FEof = false;
    FFailed = false;
    FFile.setFileName(path);
    // FBuffer is the only buffer: a second one in QFile would copy every byte twice.
    if (!FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), FFile.errorString());
        }
        FEof = true;
        return false;
    }
    return true;
}

bool TDigestLineReader::ReadLine(QString& line)
{
    // Where to look for the line end, relative to FPos; kept across refills so
    // that a long line is scanned once.
    qsizetype scan = 0;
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
            line = DecodeUtf8(QByteArrayView(data + FPos, end - FPos));
            FPos = next;
            return true;
        }
        if (FEof) {
            if (FFailed || FPos >= size) {
                return false;
            }
            line = DecodeUtf8(QByteArrayView(data + FPos, size - FPos));
            FPos = size;
            return true;
        }
        scan = size - FPos;
        if (!Fill() && FFailed) {
            return false;
        }
    }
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
    const qint64 got = FFile.isOpen() ? FFile.read(FBuffer.data() + kept, FBuffer.size() - kept) : 0;
    if (got <= 0) {
        FEof = true;
        FFailed = got < 0;
        return false;
    }
    FEnd = kept + static_cast<qsizetype>(got);
    return true;
}

} // namespace corva
