/*
 * Checks how digest results become text: the line layouts, name escaping, the array of format
 * choices, file names, header and footer. Most tests run a table of inputs and exact expected
 * strings through one function, with a scoped trace naming the failing row. Digests travel as an
 * array indexed by hash method, where an empty string means that the method has no result. The
 * header tests share a process-wide clock, which they replace with fixed times and must put back.
 * The choice tests compare addresses as well as contents, since lookups are expected to point into
 * one shared array.
 */
#include "formats/DigestFormat.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <bit>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corva {
namespace {

using hash::MethodBit;
using hash::THashMethod;

// A scoped enumeration has no stream output of its own, so trace messages print its number.
constexpr int Ord(THashMethod m)
{
    return static_cast<int>(m);
}

// The digests go in as ready text and nothing is hashed here, so a failure in these tests concerns
// layout and not arithmetic.
const QString kMd5Empty = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
const QString kSha1Empty = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
// The name holds a single backslash, doubled only for the C++ literal. Expected lines in the
// default style show it single as well.
const QString kName = QStringLiteral("sub\\a.txt");

// Builds the method-indexed array that FormatDigestEntry takes. Methods not listed keep an empty
// string and so produce no line. The order of the entries has no effect on the result, and a
// method listed twice keeps the later text.
THashDigests Digests(std::initializer_list<std::pair<THashMethod, QString>> entries)
{
    THashDigests digests;
    for (const auto& [method, text] : entries) {
        digests[static_cast<std::size_t>(method)] = text;
    }
    return digests;
}

// Covers the bare line of a format and the marked line for a method that is not the format's own.
// In format 0 an MD5 line is bare while SHA1 gets "?SHA1*"; in format 3 it is the other way round,
// with SHA1 bare and "?MD5*" put in front.
TEST(DigestFormat, WorkedLinesOfEveryFormat)
{
    struct TCase {
        // Kept as an int so that 4 and 255, which the cases use as codes outside the known
        // formats, can stand in the table. The cast happens at the call.
        int Format;
        THashMethod Method;
        const char* Line;
    };
    const TCase cases[] = {
        {0, THashMethod::MD5, "d41d8cd98f00b204e9800998ecf8427e *sub\\a.txt"},
        {0, THashMethod::SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709 ?SHA1*sub\\a.txt"},
        {1, THashMethod::MD5, "d41d8cd98f00b204e9800998ecf8427e|sub\\a.txt"},
        {1, THashMethod::SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709?SHA1|sub\\a.txt"},
        {2, THashMethod::MD5, "sub\\a.txt ?MD5*d41d8cd98f00b204e9800998ecf8427e"},
        {2, THashMethod::CRC32, "sub\\a.txt 00000000"},
        {3, THashMethod::SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709 *sub\\a.txt"},
        {3, THashMethod::MD5, "?MD5*d41d8cd98f00b204e9800998ecf8427e  sub\\a.txt"},
        // Codes outside 1..3 are written like the md5sum format.
        {4, THashMethod::MD5, "d41d8cd98f00b204e9800998ecf8427e *sub\\a.txt"},
        {255, THashMethod::SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709 ?SHA1*sub\\a.txt"},
    };
    const auto all = Digests({{THashMethod::MD5, kMd5Empty}, {THashMethod::SHA1, kSha1Empty},
        {THashMethod::CRC32, QStringLiteral("00000000")}});
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.Format << " method " << Ord(c.Method));
        // Only the digest under test is copied over. Passing all three would give an entry of
        // three lines, which could not match a one-line expectation.
        THashDigests one;
        one[static_cast<std::size_t>(c.Method)] = all[static_cast<std::size_t>(c.Method)];
        // The empty second argument is the error text; without an error the digests are written.
        EXPECT_EQ(FormatDigestEntry(kName, {}, one, static_cast<TDigestFormat>(c.Format)), QString::fromUtf8(c.Line));
    }
}

TEST(DigestFormat, SeveralDigestsAreLinesInMethodOrderWithoutFinalLineEnd)
{
    // SHA1 is listed first and ADLER32 last, yet the expected entry runs ADLER32, MD5, SHA1. The
    // order comes from the array index and not from the caller. CR LF stands between lines and not
    // after the last, so whoever writes the entry has to end its last line.
    const auto digests = Digests({{THashMethod::SHA1, kSha1Empty}, {THashMethod::MD5, kMd5Empty},
        {THashMethod::ADLER32, QStringLiteral("00000001")}});
    EXPECT_EQ(FormatDigestEntry(kName, {}, digests, dfMd5sum),
        QStringLiteral("00000001 ?ADLER32*sub\\a.txt\r\n"
                       "d41d8cd98f00b204e9800998ecf8427e *sub\\a.txt\r\n"
                       "da39a3ee5e6b4b0d3255bfef95601890afd80709 ?SHA1*sub\\a.txt"));
}

TEST(DigestFormat, ErrorLineReplacesDigestsAndNoDigestGivesEmptyEntry)
{
    const auto digests = Digests({{THashMethod::MD5, kMd5Empty}, {THashMethod::SHA1, kSha1Empty}});
    // The digests are filled in on purpose: a non-empty error text must win over them, and the
    // resulting line is the same in all four formats.
    for (int format = 0; format <= 3; ++format) {
        SCOPED_TRACE(format);
        EXPECT_EQ(FormatDigestEntry(kName, QStringLiteral("File access denied"), digests, TDigestFormat(format)),
            QStringLiteral("; *** File access denied *** sub\\a.txt"));
        // With neither an error nor a digest the result is an empty string, not a line holding
        // just the name.
        EXPECT_EQ(FormatDigestEntry(kName, {}, THashDigests{}, TDigestFormat(format)), QString());
    }
}

// A line break in a name must never split a line: GNU's escaping where the
// format has it, else an error line that tells the user.
TEST(DigestFormat, NamesALineCannotCarry)
{
    const auto md5 = Digests({{THashMethod::MD5, kMd5Empty}});
    const auto sha1 = Digests({{THashMethod::SHA1, kSha1Empty}});
    const auto crc = Digests({{THashMethod::CRC32, QStringLiteral("00000000")}});
    // Has one of each character that escaping deals with: a line feed, a backslash and a carriage
    // return. Escaped, it reads a\nb\\c\rd in visible characters.
    const QString broken = QStringLiteral("a\nb\\c\rd");
    // The name that follows this text is escaped too if it holds a line break, so the error itself
    // still fits on one line.
    const QString cannot = QStringLiteral("; *** Name cannot be written in this format *** ");
    struct TCase {
        const char* Why;
        QString Name;
        THashDigests Digests;
        TDigestFormat Format;
        QString Line;
    };
    // A backslash at the very start of a line tells a reader that the name is escaped. In this
    // default style a line break triggers it, and then backslashes are doubled as well. A name
    // whose sole special character is a backslash stays as it is and gets no marker, so "a\b" is
    // written unchanged.
    const TCase cases[] = {
        {"md5sum escapes", broken, md5, dfMd5sum,
            QStringLiteral("\\") + kMd5Empty + QStringLiteral(" *a\\nb\\\\c\\rd")},
        {"extended escapes", broken, sha1, dfMd5sum,
            QStringLiteral("\\") + kSha1Empty + QStringLiteral(" ?SHA1*a\\nb\\\\c\\rd")},
        {"sha1sum escapes", broken, sha1, dfSha1sum,
            QStringLiteral("\\") + kSha1Empty + QStringLiteral(" *a\\nb\\\\c\\rd")},
        {"sha1sum marked line escapes", broken, md5, dfSha1sum,
            QStringLiteral("\\?MD5*") + kMd5Empty + QStringLiteral("  a\\nb\\\\c\\rd")},
        {"a backslash alone is written as it is", QStringLiteral("a\\b"), md5, dfMd5sum,
            kMd5Empty + QStringLiteral(" *a\\b")},
        {"FileCheckMD5 cannot carry a line break", broken, md5, dfFileCheckMD5,
            cannot + QStringLiteral("a\\nb\\\\c\\rd")},
        {"SFV cannot carry a line break", broken, crc, dfSfv, cannot + QStringLiteral("a\\nb\\\\c\\rd")},
        {"SFV: a leading ';' is a comment", QStringLiteral(";x"), crc, dfSfv, cannot + QStringLiteral(";x")},
        {"SFV: a trailing blank is lost", QStringLiteral("x "), crc, dfSfv, cannot + QStringLiteral("x ")},
        {"SFV: a trailing tab is lost", QStringLiteral("x\t"), crc, dfSfv, cannot + QStringLiteral("x\t")},
        {"SFV: a leading blank is fine", QStringLiteral(" x"), crc, dfSfv, QStringLiteral(" x 00000000")},
        {"md5sum: ';' and trailing blanks are fine", QStringLiteral(";x "), md5, dfMd5sum,
            kMd5Empty + QStringLiteral(" *;x ")},
        {"an error line escapes the name too", broken, {}, dfMd5sum,
            QStringLiteral("; *** File access denied *** a\\nb\\\\c\\rd")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The table has no column for the error: a case without digests is the error case. Without
        // this text its entry would be empty.
        const QString error = c.Digests == THashDigests{} ? QStringLiteral("File access denied") : QString();
        EXPECT_EQ(FormatDigestEntry(c.Name, error, c.Digests, c.Format), c.Line);
    }
}

// GNU's and BSD's lines, as sha256sum and sha256sum --tag write them, byte
// for byte: whatever the format, with a backslash escaped as well.
TEST(DigestFormat, GnuAndTagLines)
{
    const auto md5 = Digests({{THashMethod::MD5, kMd5Empty}});
    const auto crc = Digests({{THashMethod::CRC32, QStringLiteral("00000000")}});
    const auto two = Digests({{THashMethod::MD5, kMd5Empty}, {THashMethod::SHA1, kSha1Empty}});
    using S = TDigestLineStyle;
    struct TCase {
        S Style;
        TDigestFormat Format;
        QString Name;
        THashDigests Digests;
        QString Line;
    };
    // Unlike the default style, a backslash alone is enough here to start escaping, so "a\b" gives
    // a leading backslash and "a\\b". In the TIGER case the first word 24f0130c63ac9332 is written
    // from its last byte to its first, as 3293ac630c13f024, and the other two words likewise. The
    // short texts "9c11" and "ce85" serve to check the tag names, and come out unchanged.
    const TCase cases[] = {
        {S::Gnu, dfMd5sum, QStringLiteral("a b"), md5, kMd5Empty + QStringLiteral("  a b")},
        {S::Gnu, dfMd5sum, QStringLiteral("a\\b"), md5, QStringLiteral("\\") + kMd5Empty + QStringLiteral("  a\\\\b")},
        {S::Gnu, dfMd5sum, QStringLiteral("a\nb"), md5, QStringLiteral("\\") + kMd5Empty + QStringLiteral("  a\\nb")},
        {S::Tag, dfMd5sum, QStringLiteral("(x) = y"), md5, QStringLiteral("MD5 ((x) = y) = ") + kMd5Empty},
        {S::Tag, dfMd5sum, QStringLiteral("a\rb\\"), md5, QStringLiteral("\\MD5 (a\\rb\\\\) = ") + kMd5Empty},
        // SFV's own limits are not the tag lines'.
        {S::Tag, dfSfv, QStringLiteral(";x "), crc, QStringLiteral("CRC32 (;x ) = 00000000")},
        // rhash's tags; its TIGER has each 64-bit word's bytes the other way round.
        {S::Tag, dfMd5sum, QStringLiteral("e"),
            Digests({{THashMethod::TIGER192, QStringLiteral("24f0130c63ac933216166e76b1bb925ff373de2d49584e7a")}}),
            QStringLiteral("TIGER (e) = 3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3")},
        {S::Tag, dfMd5sum, QStringLiteral("e"), Digests({{THashMethod::RIPEMD160, QStringLiteral("9c11")}}),
            QStringLiteral("RMD160 (e) = 9c11")},
        {S::Tag, dfMd5sum, QStringLiteral("e"), Digests({{THashMethod::GOST, QStringLiteral("ce85")}}),
            QStringLiteral("GOST94 (e) = ce85")},
        {S::Tag, dfMd5sum, QStringLiteral("f"), two,
            QStringLiteral("MD5 (f) = ") + kMd5Empty + QStringLiteral("\r\nSHA1 (f) = ") + kSha1Empty},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        EXPECT_EQ(FormatDigestEntry(c.Name, {}, c.Digests, c.Format, c.Style), c.Line);
    }
    // The line style does not reach error lines: the lone backslash stays single here, although a
    // tag line would double it.
    EXPECT_EQ(FormatDigestEntry(QStringLiteral("a\\b"), QStringLiteral("File access denied"), md5, dfMd5sum, S::Tag),
        QStringLiteral("; *** File access denied *** a\\b"));
}

TEST(DigestFormat, OptionArrayInListOrder)
{
    TDigestOptionArray options;
    BuildDigestOptions(options);
    // Four choices tied to a named format come first, at positions 0 to 3, followed by fourteen
    // extended ones at 4 to 17.
    ASSERT_EQ(options.size(), 18U);

    struct TCase {
        std::size_t Position;
        const char* Caption;
        TDigestFormat Format;
        THashMethod Method;
    };
    const TCase cases[] = {
        {0, "MD5 (MD5 checksums in md5sum format)", dfMd5sum, THashMethod::MD5},
        {1, "sfv (CRC32 checksums in SFV format)", dfSfv, THashMethod::CRC32},
        {2, "sha1sum (SHA1 checksums in sha1sum format)", dfSha1sum, THashMethod::SHA1},
        {3, "fcmd5 (MD5 checksums in FileCheckMD5 format)", dfFileCheckMD5, THashMethod::MD5},
        {4, "ADLER32 checksums (extended md5sum format)", dfMd5sum, THashMethod::ADLER32},
        {5, "CRC32 checksums (extended md5sum format)", dfMd5sum, THashMethod::CRC32},
        {8, "SHA1 checksums (extended md5sum format)", dfMd5sum, THashMethod::SHA1},
        {17, "GOST checksums (extended md5sum format)", dfMd5sum, THashMethod::GOST},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Position);
        EXPECT_EQ(options[c.Position].Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(options[c.Position].Format, c.Format);
        EXPECT_EQ(options[c.Position].Methods, MethodBit(c.Method));
    }
    // The extended choices cover every method but MD5 once, in catalogue order.
    hash::THashMethods seen = 0;
    // Starts below the lowest possible ordinal, so a first method with ordinal 0 passes the
    // comparison.
    int previous = -1;
    for (std::size_t i = 4; i < options.size(); ++i) {
        const hash::THashMethods m = options[i].Methods;
        // Subtracting one and masking clears the lowest set bit: 0100 & 0011 is 0, while 0110 &
        // 0101 leaves 0100. This is fatal because the ordinal taken next describes just the lowest
        // bit and would say nothing about a second one.
        ASSERT_EQ(m & (m - 1), 0) << "one method per choice";
        const int ordinal = std::countr_zero(static_cast<unsigned>(m));
        // Strictly rising ordinals prove both the order and that no method comes twice.
        EXPECT_GT(ordinal, previous);
        previous = ordinal;
        seen |= m;
    }
    // Rising ordinals alone would allow gaps. Comparing the collected bits with the full set shows
    // that no method was left out and that MD5 is not among the extended choices.
    EXPECT_EQ(seen, hash::AllHashMethods & ~MethodBit(THashMethod::MD5));

    const TDigestOptionArray& shared = DigestOptions();
    ASSERT_EQ(shared.size(), options.size());
    // Repeated calls must return the same object, because FindDigestOption hands out pointers into
    // it and the lookup test compares those addresses.
    EXPECT_EQ(&shared, &DigestOptions());
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(shared[i].Caption, options[i].Caption);
    }
}

// Lookup ignores case, as "SFV" and "Crc32" show. "sha1sum" and "sha1" are different keys: the
// first finds the sha1sum format at position 2, the second the extended line at position 8. An
// unknown key, an empty one and a comma-separated list find nothing.
TEST(DigestFormat, ChoicesAreFoundByTheirKey)
{
    struct TCase {
        const char* Key;
        std::ptrdiff_t Position; // -1: no such choice
    };
    const TCase cases[] = {
        {"md5", 0},
        {"SFV", 1},
        {"sha1sum", 2},
        {"fcmd5", 3},
        {"adler32", 4},
        {"Crc32", 5},
        {"sha1", 8},
        {"gost", 17},
        {"md6", -1},
        {"", -1},
        {"md5,sha1", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const TDigestOptions* found = FindDigestOption(QString::fromLatin1(c.Key));
        if (c.Position < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Compares addresses, so a copy with equal contents would not do.
            EXPECT_EQ(found, &DigestOptions()[static_cast<std::size_t>(c.Position)]);
        }
    }
}

// Building appends to an array that must be empty. A second call has to throw before it adds
// anything, which the size check after the catch confirms.
TEST(DigestFormat, BuildingAPopulatedOptionArrayIsAnError)
{
    TDigestOptionArray options;
    BuildDigestOptions(options);
    try {
        BuildDigestOptions(options);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Digest option array already populated");
    }
    EXPECT_EQ(options.size(), 18U);
}

TEST(DigestFormat, StandardFileNames)
{
    struct TCase {
        TDigestFormat Format;
        THashMethod Method;
        const char* Name;
    };
    // A special name needs both the format and its own method. SFV with CRC32 gives
    // "checksums.sfv", but SFV with MD5, or the md5sum format with SHA1, falls back to
    // "checksums.cvn".
    const TCase cases[] = {
        {dfMd5sum, THashMethod::MD5, "checksums.md5"},
        {dfFileCheckMD5, THashMethod::MD5, "FCMD5-sums.MD5"},
        {dfSfv, THashMethod::CRC32, "checksums.sfv"},
        {dfSha1sum, THashMethod::SHA1, "checksums.sha1"},
        {dfMd5sum, THashMethod::SHA1, "checksums.cvn"},
        {dfMd5sum, THashMethod::CRC32, "checksums.cvn"},
        {dfSfv, THashMethod::MD5, "checksums.cvn"},
        {dfSha1sum, THashMethod::MD5, "checksums.cvn"},
        {dfFileCheckMD5, THashMethod::SHA1, "checksums.cvn"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(StandardDigestFileName(c.Format, MethodBit(c.Method)), QString::fromUtf8(c.Name));
    }
    // Whatever choice a user can pick must lead to a usable file name.
    for (const TDigestOptions& option : DigestOptions()) {
        EXPECT_FALSE(StandardDigestFileName(option.Format, option.Methods).isEmpty());
    }
}

// The clock outlives a single test, so it is reset in TearDown, which runs even when a fatal
// assertion ends the test early. Otherwise a later test would read this one's fixed time.
class DigestHeader : public testing::Test {
protected:
    void TearDown() override { SetClock({}); }
};

TEST_F(DigestHeader, ThreeLinesWithPrefixAndCrLf)
{
    // An afternoon hour shows the twelve-hour form: 14:07:09 must appear as 2:07:09 PM.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    SetClock([when] { return when; });

    const QString header = ChecksumsHeader(QStringLiteral("; "));
    ASSERT_TRUE(header.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = header.split(QStringLiteral("\r\n"));
    // Splitting at CR LF gives one more part than there are line ends, so the last part is empty.
    ASSERT_EQ(lines.size(), 4); // three lines and what follows the last line end
    EXPECT_EQ(lines[0], QStringLiteral("; Checksums generated by Corvane 1.0.0.15"));
    EXPECT_FALSE(ProductUrl().isEmpty());
    EXPECT_EQ(lines[1], QStringLiteral("; ") + ProductUrl());
    // The suite pins en_US: short date, one space, long time.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("; 3/5/24 2:07:09 PM"))) << lines[2].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("; ") + FormatLocalDateTime(when));
    EXPECT_EQ(lines[3], QString());
    EXPECT_FALSE(header.contains(QStringLiteral("\n\n"))) << "no bare line ends";
    // The split already found three CR LF pairs. Three of each character in total therefore leaves
    // no stray one outside a pair.
    EXPECT_EQ(header.count(u'\n'), 3);
    EXPECT_EQ(header.count(u'\r'), 3);

    EXPECT_TRUE(ChecksumsHeader({}).startsWith(QStringLiteral("Checksums generated by Corvane 1.0.0.15\r\n")));
}

// Exactly midnight is treated as a date without a time. One millisecond later the time is shown,
// even though it still reads 12:00:00 AM, so the test for midnight must not round to seconds.
TEST_F(DigestHeader, MidnightLeavesTheTimeOut)
{
    const QDate day(2024, 3, 5);
    EXPECT_EQ(FormatLocalDateTime(QDateTime(day, QTime(0, 0))), QStringLiteral("3/5/24"));
    EXPECT_TRUE(
        FormatLocalDateTime(QDateTime(day, QTime(0, 0, 0, 1))).startsWith(QStringLiteral("3/5/24 12:00:00 AM")));

    SetClock([day] { return QDateTime(day, QTime(0, 0)); });
    EXPECT_TRUE(ChecksumsHeader(QStringLiteral("; ")).endsWith(QStringLiteral("\r\n; 3/5/24\r\n")));
}

// Three threads read the clock while the main thread replaces it a thousand times. A reader must
// get one of the two fixed times, whichever clock it caught.
TEST_F(DigestHeader, ClockCanBeReadFromAnyThreadWhileReplaced)
{
    const QDateTime first(QDate(2001, 2, 3), QTime(4, 5, 6));
    const QDateTime second(QDate(2002, 3, 4), QTime(5, 6, 7));
    // Must happen before the readers start; they would otherwise see the system time and count it
    // as strange.
    SetClock([first] { return first; });
    std::atomic<bool> stop{false};
    // Readers count bad values instead of asserting, and the main thread checks the total after
    // joining them.
    std::atomic<int> strange{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QDateTime now = Now();
                if (now != first && now != second) {
                    ++strange;
                }
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        SetClock([second] { return second; });
        SetClock([first] { return first; });
    }
    // The flag ends the reading loops, and the threads must be joined before the vector goes away,
    // since destroying a joinable std::thread terminates the program.
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(strange.load(), 0);
    // Reset here as well as in TearDown, because the next line checks the effect.
    SetClock({});
    EXPECT_NE(Now(), first) << "an empty clock is the system clock again";
}

// The first number counts the files found and the second those that failed; the warning shows the
// difference, so (5, 2) reports 3 hashed. The wording stays "files" for a count of one.
TEST(DigestFormat, Footers)
{
    EXPECT_EQ(DigestFooter(1, 0), QStringLiteral("; 1 files hashed."));
    EXPECT_EQ(DigestFooter(0, 0), QStringLiteral("; 0 files hashed."));
    EXPECT_EQ(
        DigestFooter(5, 2), QStringLiteral("; *** Warning: 5 files found, but only 3 files successfully hashed."));
    EXPECT_EQ(
        DigestFooter(1, 1), QStringLiteral("; *** Warning: 1 files found, but only 0 files successfully hashed."));
}

// As `ls` quotes for a terminal: the control characters in $'...', the rest
// in '...'; names without one are left as they are.
TEST(DigestFormat, ControlCharactersAreQuoted)
{
    struct TCase {
        // UTF-16 units let a case name U+009B as one character. The expected text is in UTF-8
        // bytes.
        const char16_t* Name;
        const char* Shown;
    };
    // The name is cut into runs, each quoted in its own way and joined without blanks: a, ESC, [2J
    // becomes 'a' then $'\033' then '[2J'. Codes without a short escape are written in octal per
    // UTF-8 byte, so U+009B, bytes C2 9B, gives \302\233. An apostrophe matters only once quoting
    // is needed: "it's" stays as it is, but with a control character after it the apostrophe
    // becomes '\''.
    const TCase cases[] = {
        {u"plain name.txt", "plain name.txt"},
        {u"it's", "it's"},
        {u"caf\u00e9 \U0001F600", "caf\u00e9 \U0001F600"},
        {u"a\x1b[2J", "'a'$'\\033''[2J'"},
        {u"\x1b]0;owned\a.txt", "$'\\033'']0;owned'$'\\a''.txt'"},
        {u"tab\there", "'tab'$'\\t''here'"},
        {u"\n\r", "$'\\n\\r'"},
        {u"del\x7f", "'del'$'\\177'"},
        {u"csi\x9b"
         u"2J",
            "'csi'$'\\302\\233''2J'"},
        {u"it's\x01", "'it'\\''s'$'\\001'"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(QuoteControlCharacters(QString::fromUtf16(c.Name)).toStdString(), c.Shown) << c.Shown;
    }
}

// Names in digests may use backslashes as separators. Outside Windows these turn into slashes; on
// Windows the name comes back unchanged, even with both kinds mixed.
TEST(DigestFormat, ProductAndNativeNames)
{
    EXPECT_EQ(ProductName(), QStringLiteral("Corvane"));
    EXPECT_EQ(ProductVersion(), QStringLiteral("1.0.0.15"));
#ifdef Q_OS_WIN
    EXPECT_EQ(DigestNameToNative(QStringLiteral("a\\b/c.txt")), QStringLiteral("a\\b/c.txt"));
#else
    EXPECT_EQ(DigestNameToNative(QStringLiteral("a\\b\\c d.txt")), QStringLiteral("a/b/c d.txt"));
    EXPECT_EQ(DigestNameToNative(QStringLiteral("a/b.txt")), QStringLiteral("a/b.txt"));
#endif
}

} // namespace
} // namespace corva
