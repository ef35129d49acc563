// Digest line and file formats: the choices of digest, their standard file
// names, the lines written for one file, and the header and footer.
#pragma once

#include "hash/HashMethods.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace corva {

// Digest texts of one file, indexed by method ordinal; empty when not computed.
using THashDigests = std::array<QString, hash::HashMethodCount>;

enum TDigestFormat : std::uint8_t {
    dfMd5sum = 0, // md5sum, extended with a method marker for other methods
    dfFileCheckMD5 = 1, // FileCheckMD5
    dfSfv = 2, // SFV
    dfSha1sum = 3, // sha1sum
};

// How a file's lines are laid out. Native is the format's own; Gnu is
// "<digest>  <name>" as sha256sum writes it, with no method marker; Tag is
// BSD's "<METHOD> (<name>) = <digest>", as written by GNU's --tag and rhash.
// Gnu and Tag digests end their lines in LF alone, as those tools do.
enum class TDigestLineStyle : std::uint8_t { Native, Gnu, Tag };

struct TDigestOptions {
    QString Caption;
    TDigestFormat Format = dfMd5sum;
    hash::THashMethods Methods = 0;
    // What a user types for it: "md5", "sfv", "sha1sum", "fcmd5", or the
    // method's name in lower case for the extended format ("sha256").
    QString Key;
};

using TDigestOptionArray = std::vector<TDigestOptions>;

// Fills an empty array with the choices in list order: the four formats of
// their own (md5, sfv, sha1sum, fcmd5), then every method but MD5 in the
// extended md5sum format, in method order. An array that is not empty is a
// programming error (std::logic_error "Digest option array already
// populated").
void BuildDigestOptions(TDigestOptionArray& options);

// The choices, built once.
const TDigestOptionArray& DigestOptions();

// The choice of that key, in any letter case; nullptr when none has it.
const TDigestOptions* FindDigestOption(QStringView key);

// "checksums.md5", "checksums.sfv", "checksums.sha1", "FCMD5-sums.MD5" or
// "checksums.cvn".
QString StandardDigestFileName(TDigestFormat format, hash::THashMethods methods);

// The text of the error line for a name that a format cannot carry: a line
// break in SFV and FileCheckMD5, a leading ";" or a trailing blank in SFV.
inline const QString NameCannotBeWrittenText = QStringLiteral("Name cannot be written in this format");

// Whether the format's lines can carry the name; md5sum and sha1sum lines
// carry any name (escaped as GNU does when it holds a line break).
bool DigestNameFits(QStringView name, TDigestFormat format);

// A name that holds a line break, as GNU writes it: "\\", "\n", "\r" for
// backslash, LF and CR. Other names come back unchanged.
QString EscapeDigestName(const QString& name);
// A name with a control character (C0, DEL, C1) quoted as `ls` and GNU's
// tools show it, 'a'$'\033''[2J': a terminal then shows the name instead of
// obeying it. Other names come back unchanged.
QString QuoteControlCharacters(const QString& name);
// The same escapes whatever the name holds (GNU escapes a name with a
// backslash too); the caller starts the line with "\\".
QString EscapeDigestNameAlways(const QString& name);

// The digest lines of one file, joined by CR LF without a final line end:
// the error comment when errorText is set or the format cannot carry the
// name, else one line per computed digest in method order; empty when there
// is neither. A name with a line break is escaped: the line starts with "\\".
QString FormatDigestEntry(QStringView fileName, const QString& errorText, const THashDigests& digests,
    TDigestFormat format, TDigestLineStyle style = TDigestLineStyle::Native);

// A method's tag in BSD lines, as rhash and GNU write them ("SHA256",
// "RMD160", "GOST94", "TIGER"), and its digest as that tag carries it: rhash's
// TIGER has each 64-bit word's bytes in the order of the hash's output.
QString BsdTag(int method);
QString BsdTagDigest(int method, QStringView digest);

// Three lines, each ending in CR LF: product and version, web address, and
// the local date and time, each after prefix.
QString ChecksumsHeader(const QString& prefix);

// "; *** reason *** name", the comment a digest holds for a file it could
// not hash; the name is escaped as a file's line escapes it.
QString ErrorLine(const QString& reason, const QString& name);
// The reason and the name (as written) of such a line; false for any other
// comment, the footer's warnings included.
bool ReadErrorLine(const QString& line, QString& reason, QString& name);

// The error line of a folder that could not be listed: its name keeps its
// final separator.
QString FolderErrorLine(const QString& folder, const QString& reason);
// The folder's name and the reason from such a line; false for any other.
bool ReadFolderErrorLine(const QString& line, QString& folder, QString& reason);

// "; %d files hashed." or the warning when some files failed; no line end.
QString DigestFooter(std::int64_t jobCount, std::int64_t failedCount);

// Short date and long time in the user's locale; the time is left out at
// midnight to the millisecond.
QString FormatLocalDateTime(const QDateTime& when);

QString ProductName(); // "Corvane"
QString ProductVersion(); // "1.0.0.15"
QString ProductUrl(); // a build setting

// The clock behind the header's date; tests replace it. An empty function
// restores the system clock.
void SetClock(std::function<QDateTime()> clock);
QDateTime Now();

// Path separators of the platform in digest names: a name read on POSIX has
// its "\" taken as "/" (digests made on Windows).
QString DigestNameToNative(const QString& name);

} // namespace corva
