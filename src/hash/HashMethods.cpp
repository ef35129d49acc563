/*
 * Keeps one compile-time table of hash methods, each row pairing names, sizes and output
 * conventions with three functions that run the hash on an untyped context. Checks made during
 * compilation walk the table, so a row that breaks a rule stops the build instead of misleading a
 * lookup. Lookups by ordinal, type code and name return pointers into that static table, or null
 * when nothing matches, and the remaining functions turn ordinals and method sets into text, codes
 * and back on top of them. To run a row, call Init, Update and Final in that order on the same
 * context of ContextSize bytes.
 */
#include "HashMethods.h"

#include "Adler.h"
#include "CRC.h"
#include "CryptoAPI.h"
#include "Gost.h"
#include "MD.h"
#include "RIPEMD.h"
#include "SHA.h"
#include "Tiger.h"

#include <algorithm>

namespace corva::hash {

namespace {

// Gives a row's functions their typed context back. The cast is unchecked, so the C used in a
// row's three functions must be the type whose size the row gives as ContextSize, and the caller's
// storage must be aligned for it.
template <typename C> C& Ctx(void* p)
{
    return *static_cast<C*>(p);
}

// Tiger always runs three passes, whatever its width.
constexpr int kTigerPasses = 3;

// One row per method, in ordinal order. The paired methods share an
// implementation (MD4/MD5, SHA-384/SHA-512, RIPEMD-128/160, the three Tiger
// widths) and differ in their functions' arguments only.
// clang-format off
constexpr std::array<THashMethodInfo, HashMethodCount> kMethods{{
    {.Method = THashMethod::ADLER32, .Name = "ADLER32", .Caption = "Adler32", .Type = HASH_ADLER32,
        .DigestBytes = 4, .ContextSize = sizeof(std::uint32_t),
        .Init = [](void* c) { Adler32Init(Ctx<std::uint32_t>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { Adler32Update(Ctx<std::uint32_t>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { Adler32Final(Ctx<std::uint32_t>(c), out); },
        .Tags = {"ADLER32"},
        .Selector = {1, 1}},
    {.Method = THashMethod::CRC32, .Name = "CRC32", .Caption = "CRC32", .Type = HASH_CRC32,
        .DigestBytes = 4, .ContextSize = sizeof(std::uint32_t),
        .Init = [](void* c) { CRC32Init(Ctx<std::uint32_t>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { CRC32Update(Ctx<std::uint32_t>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { CRC32Final(Ctx<std::uint32_t>(c), out); },
        .Tags = {"CRC32", "CRC32B"},
        .LengthDefault = true,
        .Selector = {1, 2}},
    {.Method = THashMethod::MD2, .Name = "MD2", .Caption = "MD2", .Type = HASH_MD2,
        .DigestBytes = 16, .ContextSize = sizeof(TMD2Context),
        .Init = [](void* c) { MD2Init(Ctx<TMD2Context>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { MD2Update(Ctx<TMD2Context>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { MD2Final(Ctx<TMD2Context>(c), out); },
        .Tags = {"MD2"},
        .DigestNameKeys = {"md2"},
        .Selector = {2, 1}},
    {.Method = THashMethod::MD4, .Name = "MD4", .Caption = "MD4", .Type = HASH_MD4,
        .DigestBytes = 16, .ContextSize = sizeof(TMD5Context),
        .Init = [](void* c) { MD5Init(Ctx<TMD5Context>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { MD5Update(Ctx<TMD5Context>(c), d, n, MD4Transform); },
        .Final = [](void* c, int, std::uint8_t* out) { MD5Final(Ctx<TMD5Context>(c), MD4Transform, out); },
        .Tags = {"MD4"},
        .DigestNameKeys = {"md4"},
        .Selector = {2, 2}},
    {.Method = THashMethod::MD5, .Name = "MD5", .Caption = "MD5", .Type = HASH_MD5,
        .DigestBytes = 16, .ContextSize = sizeof(TMD5Context),
        .Init = [](void* c) { MD5Init(Ctx<TMD5Context>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { MD5Update(Ctx<TMD5Context>(c), d, n, MD5Transform); },
        .Final = [](void* c, int, std::uint8_t* out) { MD5Final(Ctx<TMD5Context>(c), MD5Transform, out); },
        .GnuCommand = "md5sum", .GnuDigestFile = "MD5SUMS",
        .Tags = {"MD5"},
        .DigestNameKeys = {"md5"},
        .LengthDefault = true,
        .Selector = {2, 3}},
    {.Method = THashMethod::SHA1, .Name = "SHA1", .Caption = "SHA1", .Type = HASH_SHA1,
        .DigestBytes = 20, .ContextSize = sizeof(TSHA256Context),
        .Init = [](void* c) { SHA1Init(Ctx<TSHA256Context>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA1Update(Ctx<TSHA256Context>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { SHA1Final(Ctx<TSHA256Context>(c), out); },
        .GnuCommand = "sha1sum", .GnuDigestFile = "SHA1SUMS",
        .Tags = {"SHA1", "SHA-1"},
        .DigestNameKeys = {"sha1"},
        .LengthDefault = true,
        .Selector = {3, 1}},
    {.Method = THashMethod::SHA256, .Name = "SHA256", .Caption = "SHA256", .Type = HASH_SHA256,
        .DigestBytes = 32, .ContextSize = sizeof(TSHA256Context),
        .Init = [](void* c) { SHA256Init(Ctx<TSHA256Context>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA256Update(Ctx<TSHA256Context>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { SHA256Final(Ctx<TSHA256Context>(c), out); },
        .GnuCommand = "sha256sum", .GnuDigestFile = "SHA256SUMS",
        .Tags = {"SHA256", "SHA-256", "SHA2-256"},
        .DigestNameKeys = {"sha256"},
        .LengthDefault = true,
        .Selector = {3, 2}},
    {.Method = THashMethod::SHA384, .Name = "SHA384", .Caption = "SHA384", .Type = HASH_SHA384,
        .DigestBytes = 48, .ContextSize = sizeof(TSHA512Context),
        .Init = [](void* c) { SHA384Init(Ctx<TSHA512Context>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA512Update(Ctx<TSHA512Context>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { SHA384Final(Ctx<TSHA512Context>(c), out); },
        .GnuCommand = "sha384sum", .GnuDigestFile = "SHA384SUMS",
        .Tags = {"SHA384", "SHA-384", "SHA2-384"},
        .DigestNameKeys = {"sha384"},
        .LengthDefault = true,
        .Selector = {3, 3}},
    {.Method = THashMethod::SHA512, .Name = "SHA512", .Caption = "SHA512", .Type = HASH_SHA512,
        .DigestBytes = 64, .ContextSize = sizeof(TSHA512Context),
        .Init = [](void* c) { SHA512Init(Ctx<TSHA512Context>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA512Update(Ctx<TSHA512Context>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { SHA512Final(Ctx<TSHA512Context>(c), out); },
        .GnuCommand = "sha512sum", .GnuDigestFile = "SHA512SUMS",
        .Tags = {"SHA512", "SHA-512", "SHA2-512"},
        .DigestNameKeys = {"sha512"},
        .LengthDefault = true,
        .Selector = {3, 4}},
    {.Method = THashMethod::RIPEMD128, .Name = "RIPEMD128", .Caption = "RIPEMD128", .Type = HASH_RIPEMD128,
        .DigestBytes = 16, .ContextSize = sizeof(TRIPEMDContext),
        .Init = [](void* c) { RIPEMD128Init(Ctx<TRIPEMDContext>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { RIPEMDUpdate(Ctx<TRIPEMDContext>(c), d, n, 128); },
        .Final = [](void* c, int, std::uint8_t* out) { RIPEMDFinal(Ctx<TRIPEMDContext>(c), 128, out); },
        .Tags = {"RIPEMD128", "RMD128", "RIPEMD-128"},
        .Selector = {4, 1}},
    {.Method = THashMethod::RIPEMD160, .Name = "RIPEMD160", .Caption = "RIPEMD160", .Type = HASH_RIPEMD160,
        .DigestBytes = 20, .ContextSize = sizeof(TRIPEMDContext),
        .Init = [](void* c) { RIPEMD160Init(Ctx<TRIPEMDContext>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { RIPEMDUpdate(Ctx<TRIPEMDContext>(c), d, n, 160); },
        .Final = [](void* c, int, std::uint8_t* out) { RIPEMDFinal(Ctx<TRIPEMDContext>(c), 160, out); },
        .Tags = {"RMD160", "RIPEMD160", "RIPEMD-160"},
        .DigestNameKeys = {"rmd160", "ripemd160"},
        .Selector = {4, 2}},
    {.Method = THashMethod::TIGER128, .Name = "TIGER128", .Caption = "TIGER128", .Type = HASH_TIGER128,
        .DigestBytes = 16, .ContextSize = sizeof(TTigerContext),
        .Init = [](void* c) { TigerInit(Ctx<TTigerContext>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int p) { TigerUpdate(Ctx<TTigerContext>(c), d, n, p); },
        .Final = [](void* c, int p, std::uint8_t* out) { TigerFinal(Ctx<TTigerContext>(c), 128, p, out); },
        .Passes = kTigerPasses,
        .Tags = {"TIGER128"},
        .Selector = {5, 1}},
    {.Method = THashMethod::TIGER160, .Name = "TIGER160", .Caption = "TIGER160", .Type = HASH_TIGER160,
        .DigestBytes = 20, .ContextSize = sizeof(TTigerContext),
        .Init = [](void* c) { TigerInit(Ctx<TTigerContext>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int p) { TigerUpdate(Ctx<TTigerContext>(c), d, n, p); },
        .Final = [](void* c, int p, std::uint8_t* out) { TigerFinal(Ctx<TTigerContext>(c), 160, p, out); },
        .Passes = kTigerPasses,
        .Tags = {"TIGER160"},
        .Selector = {5, 2}},
    {.Method = THashMethod::TIGER192, .Name = "TIGER192", .Caption = "TIGER192", .Type = HASH_TIGER192,
        .DigestBytes = 24, .ContextSize = sizeof(TTigerContext),
        .Init = [](void* c) { TigerInit(Ctx<TTigerContext>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int p) { TigerUpdate(Ctx<TTigerContext>(c), d, n, p); },
        .Final = [](void* c, int p, std::uint8_t* out) { TigerFinal(Ctx<TTigerContext>(c), 192, p, out); },
        .Passes = kTigerPasses,
        // rhash's TIGER; no tool but ours writes TIGER192.
        .Tags = {"TIGER", "TIGER192"},
        .ForeignOrder = TForeignOrder::WordBytesReversed,
        .LengthDefault = true,
        .Selector = {5, 3}},
    {.Method = THashMethod::GOST, .Name = "GOST", .Caption = "GOST", .Type = HASH_GOST,
        .DigestBytes = 32, .ContextSize = sizeof(TGostContext),
        .Init = [](void* c) { GostInit(Ctx<TGostContext>(c)); },
        .Update = [](void* c, const std::uint8_t* d, std::size_t n, int) { GostUpdate(Ctx<TGostContext>(c), d, n); },
        .Final = [](void* c, int, std::uint8_t* out) { GostFinal(Ctx<TGostContext>(c), out); },
        .Tags = {"GOST94", "GOST"},
        .DigestNameKeys = {"gost"},
        .Selector = {1, 4}},
}};
// clang-format on

// What the rest of the program takes for granted of the table, checked as
// it is built.

constexpr bool Same(const char* a, const char* b)
{
    // Compares the text, not the pointers, and can run at compile time. Neither argument may be
    // null, which AllDistinct makes sure of before it calls.
    return std::string_view(a) == std::string_view(b);
}

// Lowers A to Z without regard to locale and leaves digits, hyphens and other characters alone. It
// is written out because std::tolower cannot be used in a constant expression.
constexpr char AsciiLower(char c)
{
    // For 'T' this is 84 - 65 + 97 = 116, which is 't'.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "Sha1" and "SHA1" are the same here, while "SHA1" and "SHA-1" are not, since punctuation counts.
constexpr bool SameIgnoringCase(const char* a, const char* b)
{
    const std::string_view x(a);
    const std::string_view y(b);
    // The sizes must be compared first: this form of std::equal reads as many characters from y as
    // x has, and would run past the end of a shorter y.
    return x.size() == y.size()
        && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) { return AsciiLower(p) == AsciiLower(q); });
}

// No two non-null entries of field, over all rows, are the same under same.
template <typename TField, typename TSame> constexpr bool AllDistinct(TField field, TSame same)
{
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        // Starting at i rather than i + 1 also compares a row with itself, so a tag listed twice
        // in one row is caught too.
        for (std::size_t j = i; j < kMethods.size(); ++j) {
            const auto a = field(kMethods[i]);
            const auto b = field(kMethods[j]);
            for (std::size_t p = 0; p < a.size(); ++p) {
                // Within one row q starts after p, so an entry is not compared with itself.
                // Between two different rows every pair has to be looked at, hence the start at 0.
                for (std::size_t q = i == j ? p + 1 : 0; q < b.size(); ++q) {
                    // Null marks an unused slot. Two nulls are not duplicates, and the comparison
                    // functions could not build a string_view from one.
                    if (a[p] != nullptr && b[q] != nullptr && same(a[p], b[q])) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// FindHashMethod uses the ordinal directly as an index, so moving a row without moving its
// enumerator would return the wrong method.
constexpr bool RowsInOrdinalOrder()
{
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        if (kMethods[i].Ordinal() != static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}

// If two rows shared a code, kRowOfType would keep the later row and the earlier one could not be
// found by type.
constexpr bool TypesDistinct()
{
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        for (std::size_t j = i + 1; j < kMethods.size(); ++j) {
            if (kMethods[i].Type == kMethods[j].Type) {
                return false;
            }
        }
    }
    return true;
}

// Several methods can share a digest length: MD2, MD4, MD5, RIPEMD128 and TIGER128 all give 16
// bytes, and of these MD5 carries the flag. A length with no flagged method would pass; two
// flagged methods would not.
constexpr bool OneLengthDefaultPerLength()
{
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        for (std::size_t j = i + 1; j < kMethods.size(); ++j) {
            if (kMethods[i].LengthDefault && kMethods[j].LengthDefault
                && kMethods[i].DigestBytes == kMethods[j].DigestBytes) {
                return false;
            }
        }
    }
    return true;
}

// Compares the column and row of each pair of methods. Gaps are allowed: column 1 uses rows 1, 2
// and 4.
constexpr bool SelectorCellsDistinct()
{
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        const TSelectorCell a = kMethods[i].Selector;
        // Cells count from 1, so a zero or negative coordinate is rejected before any comparison.
        if (a.Column < 1 || a.Row < 1) {
            return false;
        }
        for (std::size_t j = i + 1; j < kMethods.size(); ++j) {
            const TSelectorCell b = kMethods[j].Selector;
            if (a.Column == b.Column && a.Row == b.Row) {
                return false;
            }
        }
    }
    return true;
}

// Asks for equality, not just an upper bound, so the constant must be lowered again if the longest
// method goes. SHA512 sets it at present with 64 bytes.
constexpr bool FitsMaxDigestBytes()
{
    std::size_t largest = 0;
    for (const THashMethodInfo& row : kMethods) {
        largest = std::max(largest, row.DigestBytes);
    }
    return largest == MaxDigestBytes;
}

// Also catches a HashMethodCount larger than the number of rows written: the surplus array
// elements have no functions and fail here.
constexpr bool EveryRowHasItsParts()
{
    for (const THashMethodInfo& row : kMethods) {
        // The last test rejects a row with a GNU command but no digest file name, or the reverse;
        // having both or neither passes. DigestNameKeys may stay empty, but the first tag is
        // required.
        if (row.Name == nullptr || row.Caption == nullptr || row.DigestBytes == 0 || row.ContextSize == 0
            || row.Init == nullptr || row.Update == nullptr || row.Final == nullptr || row.Tags[0] == nullptr
            || (row.GnuCommand == nullptr) != (row.GnuDigestFile == nullptr)) {
            return false;
        }
    }
    return true;
}

static_assert(RowsInOrdinalOrder(), "row i is the method of ordinal i");
static_assert(TypesDistinct(), "engine type codes are unique");
// A single name is wrapped in an array so that AllDistinct can treat it like the fields with
// several entries. Case matters here, as it does in FindHashMethodByName.
static_assert(AllDistinct([](const THashMethodInfo& row) { return std::array{row.Name}; }, Same), "names are unique");
static_assert(
    AllDistinct([](const THashMethodInfo& row) { return row.Tags; }, SameIgnoringCase), "a BSD tag means one method");
static_assert(AllDistinct([](const THashMethodInfo& row) { return row.DigestNameKeys; }, Same),
    "a digest file's name means one method");
// Most rows have no GNU command; their nulls are skipped and do not clash.
static_assert(AllDistinct([](const THashMethodInfo& row) { return std::array{row.GnuCommand}; }, Same),
    "a GNU tool prints one method");
static_assert(OneLengthDefaultPerLength(), "a digest length is taken for one method at most");
static_assert(SelectorCellsDistinct(), "each check box has a cell of its own");
static_assert(FitsMaxDigestBytes(), "MaxDigestBytes is the largest digest");
static_assert(EveryRowHasItsParts());

// Type code to row, by the code's distance from the lowest one.
constexpr std::uint32_t kLowestType = std::min_element(
    kMethods.begin(), kMethods.end(), [](const auto& a, const auto& b) { return a.Type < b.Type; }) -> Type;
// Together with kLowestType this fixes the size of kRowOfType. Both follow from the table, so a
// new row widens the range by itself, but a code far from the others makes the array grow by the
// whole gap.
constexpr std::uint32_t kHighestType = std::max_element(
    kMethods.begin(), kMethods.end(), [](const auto& a, const auto& b) { return a.Type < b.Type; }) -> Type;

// Built at compile time, so a lookup by type is one subtraction and one read. If the lowest code
// were 100, code 103 would be found in slot 3.
constexpr auto kRowOfType = [] {
    std::array<int, kHighestType - kLowestType + 1> rows{};
    // The zeros from the initialisation would mean row 0, ADLER32, so codes that belong to no
    // method need a value that is not an index.
    rows.fill(-1);
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        rows[kMethods[i].Type - kLowestType] = static_cast<int>(i);
    }
    return rows;
}();

} // namespace

// The span views static storage, so it and pointers to its rows stay valid for the whole run.
std::span<const THashMethodInfo, HashMethodCount> HashMethodTable() noexcept
{
    return kMethods;
}

const THashMethodInfo* FindHashMethod(int ordinal) noexcept
{
    // The range is tested while the ordinal is still signed: -1 converted to std::size_t would
    // become a huge index. With 15 rows, 0 to 14 are accepted.
    return ordinal >= 0 && ordinal < HashMethodCount ? &kMethods[static_cast<std::size_t>(ordinal)] : nullptr;
}

const THashMethodInfo* FindHashMethodByType(std::uint32_t type) noexcept
{
    // This must precede the subtraction below, which is unsigned and would wrap round for a code
    // under the lowest.
    if (type < kLowestType || type > kHighestType) {
        return nullptr;
    }
    const int row = kRowOfType[type - kLowestType];
    // A code inside the range can still fall in a gap between methods, where the slot holds -1.
    return row >= 0 ? &kMethods[static_cast<std::size_t>(row)] : nullptr;
}

// Searches Name alone, not captions or tags, and needs the exact case: "SHA1" finds its row,
// "sha1" and "SHA-1" give null.
const THashMethodInfo* FindHashMethodByName(std::string_view name) noexcept
{
    for (const THashMethodInfo& row : kMethods) {
        if (name == row.Name) {
            return &row;
        }
    }
    return nullptr;
}

// An unknown ordinal still gives printable text, such as "Undefined (-1)". StrToHashMethods does
// not recognise that text and skips it.
std::string HashMethodName(int ordinal)
{
    const THashMethodInfo* method = FindHashMethod(ordinal);
    if (method == nullptr) {
        return "Undefined (" + std::to_string(ordinal) + ")";
    }
    return method->Name;
}

// Returns 0 for an unknown ordinal and, if error is not null, explains why there. On success error
// is left untouched, so test the result and not the string.
std::uint32_t HashMethodType(int ordinal, std::string* error) noexcept
{
    const THashMethodInfo* method = FindHashMethod(ordinal);
    if (method == nullptr) {
        if (error != nullptr) {
            // Building the message can run out of memory, and an exception leaving a noexcept
            // function would end the program. The message is given up instead and the caller still
            // gets 0.
            try {
                *error = "Unknown hash method: Ord(" + std::to_string(ordinal) + ")";
            } catch (...) {
            }
        }
        return 0;
    }
    return method->Type;
}

// An unknown ordinal gives 0 and no message.
int HashMethodDigits(int ordinal) noexcept
{
    const THashMethodInfo* method = FindHashMethod(ordinal);
    return method != nullptr ? method->Digits() : 0;
}

// An unknown ordinal is not turned away here: it goes on as type 0, and the result is whatever
// HashBuffer returns for that code.
int HashMethodBuffer(const void* data, std::int32_t length, int ordinal, std::string& text) noexcept
{
    return HashBuffer(HashMethodType(ordinal), data, length, text);
}

// Names come out in table order, whatever order the set was built in: SHA1 and CRC32 give
// "CRC32,SHA1". An empty set gives an empty string, and bits without a row are ignored.
// StrToHashMethods reads the result back to the same methods.
std::string HashMethodsToStr(THashMethods methods)
{
    std::string text;
    for (const THashMethodInfo& method : kMethods) {
        if (HasMethod(methods, method.Ordinal())) {
            if (!text.empty()) {
                text += ',';
            }
            text += method.Name;
        }
    }
    return text;
}

// Unknown items are skipped without notice and repeated ones merely set the same bit again. Blanks
// are not trimmed, so "MD5, SHA1" yields MD5 alone, because " SHA1" with its leading space matches
// no name.
THashMethods StrToHashMethods(std::string_view text)
{
    THashMethods methods = 0;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, and substr takes the rest of the text as the last
        // item.
        std::string_view item = text.substr(0, comma);
        // Removes one pair of enclosing quotes. The length test matters for an item that is a
        // single quote: it is both front and back, and size - 2 would wrap round. The text is
        // already split by now, so quotes do not protect a comma.
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
            item = item.substr(1, item.size() - 2);
        }
        if (const THashMethodInfo* method = FindHashMethodByName(item)) {
            methods |= MethodBit(method->Method);
        }
        // Must come before the removal below: npos + 1 wraps to 0, nothing would be removed and
        // the loop would not end.
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma the text is empty and the loop stops without looking up an empty
        // item.
        text.remove_prefix(comma + 1);
    }
    return methods;
}

} // namespace corva::hash
