/*
 * Builds the text of digest files and names for display, and takes error lines apart again.
 * FormatDigestEntry is the centre: it turns one file's results into either an error line or one
 * line per digest present, choosing the escaping first and leaving the layout to FormatLine. The
 * option table is built once on first use and searched by key, while a header, footer and default
 * file name complete a digest file. Error lines are written and read here as a pair, so their
 * markers must change together. The only state that can change later is a replaceable clock behind
 * a mutex, which dates the header.
 */
#include "formats/DigestFormat.h"

#include <QLocale>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace corva {

namespace {

using hash::THashMethod;

QString Token(int ordinal)
{
    return QString::fromStdString(hash::HashMethodName(ordinal));
}

// The enum value doubles as the method's index into the digests array and the number
// HashMethodName takes, so FormatLine can compare loop indexes with it.
constexpr int Ordinal(THashMethod m)
{
    return static_cast<int>(m);
}

// One line of one method in the given format; D digest, T token, N name.
// The parts joined in one allocation: a digest has a line for every file.
QString Joined(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (const QStringView part : parts) {
        size += part.size();
    }
    QString text;
    text.reserve(size);
    for (const QStringView part : parts) {
        text.append(part);
    }
    return text;
}

// The style outranks the format: Gnu and Tag return before the switch, so format matters only for
// Native. There, the method a format belongs to gets the plain line and any other is marked with
// "?" and its token. With dfMd5sum, MD5 gives "D *N" and SHA1 gives "D ?T*N".
QString FormatLine(TDigestFormat format, TDigestLineStyle style, int method, QStringView d, QStringView n)
{
    if (style == TDigestLineStyle::Gnu) {
        return Joined({d, u"  ", n});
    }
    if (style == TDigestLineStyle::Tag) {
        // Joined takes views of the temporary strings made here. They live until the full
        // expression ends, so the list must not be kept for later use.
        return Joined({BsdTag(method), u" (", n, u") = ", BsdTagDigest(method, d)});
    }
    switch (format) {
    case dfFileCheckMD5:
        if (method == Ordinal(THashMethod::MD5)) {
            return Joined({d, u"|", n});
        }
        return Joined({d, u"?", Token(method), u"|", n});
    case dfSfv:
        if (method == Ordinal(THashMethod::CRC32)) {
            return Joined({n, u" ", d});
        }
        return Joined({n, u" ?", Token(method), u"*", d});
    case dfSha1sum:
        if (method == Ordinal(THashMethod::SHA1)) {
            return Joined({d, u" *", n});
        }
        return Joined({u"?", Token(method), u"*", d, u"  ", n});
    case dfMd5sum:
    default:
        if (method == Ordinal(THashMethod::MD5)) {
            return Joined({d, u" *", n});
        }
        return Joined({d, u" ?", Token(method), u"*", n});
    }
}

bool HasLineBreak(QStringView name)
{
    return name.contains(u'\n') || name.contains(u'\r');
}

// A function-local static is constructed on first use, under the language's own guard, so the
// clock can be used even while other files' globals are being initialised.
std::mutex& ClockLock()
{
    static std::mutex lock;
    return lock;
}

std::function<QDateTime()>& ClockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

// Appends nothing to a filled array but throws, so a second call cannot duplicate the choices.
void BuildDigestOptions(TDigestOptionArray& options)
{
    if (!options.empty()) {
        throw std::logic_error("Digest option array already populated");
    }
    constexpr int kOwnFormats = 4;
    // Four choices with a format of their own, plus one for each method except MD5, which the loop
    // below skips.
    options.reserve(kOwnFormats + hash::HashMethodCount - 1);
    options.push_back({QStringLiteral("MD5 (MD5 checksums in md5sum format)"), dfMd5sum,
        hash::MethodBit(THashMethod::MD5), QStringLiteral("md5")});
    options.push_back({QStringLiteral("sfv (CRC32 checksums in SFV format)"), dfSfv,
        hash::MethodBit(THashMethod::CRC32), QStringLiteral("sfv")});
    options.push_back({QStringLiteral("sha1sum (SHA1 checksums in sha1sum format)"), dfSha1sum,
        hash::MethodBit(THashMethod::SHA1), QStringLiteral("sha1sum")});
    options.push_back({QStringLiteral("fcmd5 (MD5 checksums in FileCheckMD5 format)"), dfFileCheckMD5,
        hash::MethodBit(THashMethod::MD5), QStringLiteral("fcmd5")});
    // Every other method in the extended md5sum format, whose own method
    // has its choice above.
    for (const hash::THashMethodInfo& method : hash::HashMethodTable()) {
        if (method.Method == THashMethod::MD5) {
            continue;
        }
        const QString name = QLatin1String(method.Name);
        options.push_back({QStringLiteral("%1 checksums (extended md5sum format)").arg(name), dfMd5sum,
            hash::MethodBit(method.Method), name.toLower()});
    }
}

// Initialised once, even when several threads make the first call. The array is const afterwards,
// so pointers into it stay valid.
const TDigestOptionArray& DigestOptions()
{
    static const TDigestOptionArray options = [] {
        TDigestOptionArray built;
        BuildDigestOptions(built);
        return built;
    }();
    return options;
}

// Ignores case and returns the first match, or null for an unknown key. The pointer refers to the
// shared table and must not be deleted.
const TDigestOptions* FindDigestOption(QStringView key)
{
    for (const TDigestOptions& option : DigestOptions()) {
        if (key.compare(option.Key, Qt::CaseInsensitive) == 0) {
            return &option;
        }
    }
    return nullptr;
}

// The method set must equal the format's own method exactly. MD5 together with SHA1 in dfMd5sum
// therefore falls through to "checksums.cvn", as does a lone SHA1 in that format.
QString StandardDigestFileName(TDigestFormat format, hash::THashMethods methods)
{
    if (format == dfFileCheckMD5 && methods == hash::MethodBit(THashMethod::MD5)) {
        return QStringLiteral("FCMD5-sums.MD5");
    }
    if (format == dfMd5sum && methods == hash::MethodBit(THashMethod::MD5)) {
        return QStringLiteral("checksums.md5");
    }
    if (format == dfSfv && methods == hash::MethodBit(THashMethod::CRC32)) {
        return QStringLiteral("checksums.sfv");
    }
    if (format == dfSha1sum && methods == hash::MethodBit(THashMethod::SHA1)) {
        return QStringLiteral("checksums.sha1");
    }
    return QStringLiteral("checksums.cvn");
}

// Without a line break the name comes back untouched, backslashes included.
QString EscapeDigestName(const QString& name)
{
    return HasLineBreak(name) ? EscapeDigestNameAlways(name) : name;
}

QString EscapeDigestNameAlways(const QString& name)
{
    QString escaped;
    escaped.reserve(name.size() + 8);
    for (const QChar c : name) {
        // The backslash is doubled so that a real line break, written as \n, stays distinct from a
        // name that holds a backslash followed by the letter n.
        if (c == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (c == u'\r') {
            escaped += QStringLiteral("\\r");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// Covers the range below 0x20, DEL at 0x7f and the C1 range up to 0x9f.
bool IsControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

} // namespace

// Produces shell quoting from adjoining pieces, with at most one of the two flags set at a time.
// For a, newline, b: a opens '...', the newline closes it and opens $'...', b closes that and
// opens '...' again, giving 'a'$'\n''b'. A name without control characters, even one with spaces
// or apostrophes, is returned unquoted.
QString QuoteControlCharacters(const QString& name)
{
    if (std::none_of(name.cbegin(), name.cend(), IsControlCharacter)) {
        return name;
    }
    QString quoted;
    bool inQuotes = false; // within '...'
    bool inEscapes = false; // within $'...'
    for (const QChar c : name) {
        if (IsControlCharacter(c)) {
            if (inQuotes) {
                quoted += u'\'';
                inQuotes = false;
            }
            if (!inEscapes) {
                quoted += QStringLiteral("$'");
                inEscapes = true;
            }
            static constexpr char16_t kLetters[] = u"abtnvfr";
            const char16_t u = c.unicode();
            if (u >= 7 && u <= 13) {
                quoted += u'\\';
                // Codes 7 to 13 index the letters in order: newline is 10, so index 3 gives n.
                quoted += QChar(kLetters[u - 7]);
            } else {
                // C1 characters go as their UTF-8 bytes, as a terminal gets them.
                const QByteArray bytes = QString(c).toUtf8();
                for (const char b : bytes) {
                    // Three octal digits per byte: ESC (0x1b) becomes \033, and U+0085 becomes
                    // \302\205. The cast keeps bytes above 0x7f from turning negative where char
                    // is signed.
                    quoted += QStringLiteral("\\%1").arg(static_cast<unsigned char>(b), 3, 8, QLatin1Char('0'));
                }
            }
            continue;
        }
        if (inEscapes) {
            quoted += u'\'';
            inEscapes = false;
        }
        // An apostrophe cannot stand inside '...', so the piece is closed and \' written bare; the
        // next ordinary character opens a new piece.
        if (c == u'\'') {
            if (inQuotes) {
                quoted += u'\'';
                inQuotes = false;
            }
            quoted += QStringLiteral("\\'");
            continue;
        }
        if (!inQuotes) {
            quoted += u'\'';
            inQuotes = true;
        }
        quoted += c;
    }
    if (inQuotes || inEscapes) {
        quoted += u'\'';
    }
    return quoted;
}

// The md5sum and sha1sum formats take any name because FormatDigestEntry escapes line breaks for
// them. The other two have their unfit names turned into error lines instead.
bool DigestNameFits(QStringView name, TDigestFormat format)
{
    switch (format) {
    case dfFileCheckMD5:
        return !HasLineBreak(name);
    case dfSfv:
        // ";" starts a comment, and the blanks before the digest are cut.
        return !HasLineBreak(name) && !name.startsWith(u';') && !name.endsWith(u' ') && !name.endsWith(u'\t');
    case dfMd5sum:
    case dfSha1sum:
    default:
        return true;
    }
}

QString ErrorLine(const QString& reason, const QString& name)
{
    return QStringLiteral("; *** ") + reason + QStringLiteral(" *** ") + EscapeDigestName(name);
}

// Splits at the first marker after the lead, so a reason must not contain " *** " though a name
// may. In "; *** Access denied *** a.txt" the lead is 6 long, the marker is found at 19 and the
// name starts at 24. An empty reason or name is refused, and the outputs are left alone on false.
// The name is returned still escaped.
bool ReadErrorLine(const QString& line, QString& reason, QString& name)
{
    static const QString lead = QStringLiteral("; *** ");
    static const QString middle = QStringLiteral(" *** ");
    if (!line.startsWith(lead)) {
        return false;
    }
    const qsizetype split = line.indexOf(middle, lead.size());
    // The footer, "; *** Warning: ...", has no name after a second marker.
    if (split <= lead.size() || split + middle.size() >= line.size()
        || QStringView(line).mid(lead.size()).startsWith(u"Warning")) {
        return false;
    }
    reason = line.mid(lead.size(), split - lead.size());
    name = line.mid(split + middle.size());
    return true;
}

// The folder must already end in a slash or backslash, since ReadFolderErrorLine tells folders
// from files by that last character.
QString FolderErrorLine(const QString& folder, const QString& reason)
{
    return ErrorLine(reason, folder);
}

bool ReadFolderErrorLine(const QString& line, QString& folder, QString& reason)
{
    return (line.endsWith(u'/') || line.endsWith(u'\\')) && ReadErrorLine(line, reason, folder);
}

// The checks run in order: an error text wins over any digests, then an unfit name in Native style
// becomes an error line. The result has no final line end, and is empty when there is neither an
// error nor a digest.
QString FormatDigestEntry(QStringView fileName, const QString& errorText, const THashDigests& digests,
    TDigestFormat format, TDigestLineStyle style)
{
    // A line break in a name would end the comment line and start another:
    // error lines carry the name escaped as well.
    if (!errorText.isEmpty()) {
        return ErrorLine(errorText, fileName.toString());
    }
    if (style == TDigestLineStyle::Native && !DigestNameFits(fileName, format)) {
        return ErrorLine(NameCannotBeWrittenText, fileName.toString());
    }
    // As GNU writes it: a name with a line break goes escaped, behind a
    // backslash that starts the line.
    // GNU's own lines escape a backslash too, so that sha256sum's output and
    // ours are the same bytes.
    const bool escaped = HasLineBreak(fileName) || (style != TDigestLineStyle::Native && fileName.contains(u'\\'));
    // Declared outside the branch because name is only a view and may point into it until the loop
    // ends.
    QString escapedName;
    QStringView name = fileName;
    if (escaped) {
        escapedName = EscapeDigestNameAlways(fileName.toString());
        name = escapedName;
    }
    QString result;
    for (int method = 0; method < hash::HashMethodCount; ++method) {
        const QString& digest = digests[static_cast<std::size_t>(method)];
        if (digest.isEmpty()) {
            continue;
        }
        if (!result.isEmpty()) {
            // Goes between lines only, so methods without a digest leave no blank line.
            result += QStringLiteral("\r\n");
        }
        if (escaped) {
            result += u'\\';
        }
        result += FormatLine(format, style, method, digest, name);
    }
    return result;
}

// Uses the first of the method's tags; a number that has no table entry falls back to its token.
QString BsdTag(int method)
{
    const hash::THashMethodInfo* info = hash::FindHashMethod(method);
    return info != nullptr ? QString(QLatin1String(info->Tags[0])) : Token(method);
}

QString BsdTagDigest(int method, QStringView digest)
{
    const hash::THashMethodInfo* info = hash::FindHashMethod(method);
    return info != nullptr ? hash::ForeignDigestText(*info, digest.toString()) : digest.toString();
}

// Three lines, each starting with prefix and ending in CRLF. The date comes from Now(), so a clock
// set through SetClock makes the header reproducible.
QString ChecksumsHeader(const QString& prefix)
{
    const QString lineEnd = QStringLiteral("\r\n");
    return prefix + QStringLiteral("Checksums generated by ") + ProductName() + u' ' + ProductVersion() + lineEnd
        + prefix + ProductUrl() + lineEnd + prefix + FormatLocalDateTime(Now()) + lineEnd;
}

// With 10 jobs and 3 failures it reports 10 found and 7 hashed. ReadErrorLine recognises the word
// "Warning" after the lead, so changing it here would affect that check.
QString DigestFooter(std::int64_t jobCount, std::int64_t failedCount)
{
    if (failedCount > 0) {
        return QStringLiteral("; *** Warning: %1 files found, but only %2 files successfully hashed.")
            .arg(jobCount)
            .arg(jobCount - failedCount);
    }
    return QStringLiteral("; %1 files hashed.").arg(jobCount);
}

// A time of exactly midnight is taken as a bare date and left out; one millisecond past it already
// shows the time.
QString FormatLocalDateTime(const QDateTime& when)
{
    const QLocale locale;
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time().msecsSinceStartOfDay() != 0) {
        // Formatted from the date-time, not the bare time, so that a zone in
        // the locale's long form names the zone of this moment.
        text += u' ' + locale.toString(when, locale.timeFormat(QLocale::LongFormat));
    }
    return text;
}

QString ProductName()
{
    return QStringLiteral("Corvane");
}

QString ProductVersion()
{
    return QStringLiteral(CORVA_VERSION);
}

QString ProductUrl()
{
    return QStringLiteral(CORVA_PRODUCT_URL);
}

// An empty function brings back the system clock.
void SetClock(std::function<QDateTime()> clock)
{
    const std::scoped_lock lock(ClockLock());
    ClockFunction() = std::move(clock);
}

QDateTime Now()
{
    // The clock is copied under the lock but called after its release. The mutex is not recursive,
    // so a clock that itself used Now or SetClock would otherwise deadlock.
    std::function<QDateTime()> clock;
    {
        const std::scoped_lock lock(ClockLock());
        clock = ClockFunction();
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

// Replaces every backslash outside Windows, where it is no path separator; on Windows the name is
// returned as it is.
QString DigestNameToNative(const QString& name)
{
#ifdef Q_OS_WIN
    return name;
#else
    QString native = name;
    native.replace(u'\\', u'/');
    return native;
#endif
}

} // namespace corva
