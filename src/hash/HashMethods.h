// The table of hash methods: one row per method with everything the program
// knows of it, from its engine functions to the names other tools give it,
// and the method set. Every list of methods elsewhere is read from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace corva::hash {

// Ordinals are stable: method sets, result arrays and the stored settings
// (the applet page's VLMethodNum is a bare ordinal) are indexed by them, so a
// new method is appended after the last one and none is ever renumbered.
enum class THashMethod : int {
    ADLER32,
    CRC32,
    MD2,
    MD4,
    MD5,
    SHA1,
    SHA256,
    SHA384,
    SHA512,
    RIPEMD128,
    RIPEMD160,
    TIGER128,
    TIGER160,
    TIGER192,
    GOST,
};

inline constexpr int HashMethodCount = 15;

// Engine type codes: what a THashHandle is initialised with. The gaps are
// codes of no method.
enum THashType : std::uint32_t {
    HASH_MD2 = 257,
    HASH_MD4 = 258,
    HASH_MD5 = 259,
    HASH_CRC32 = 261,
    HASH_ADLER32 = 262,
    HASH_GOST = 263,
    HASH_SHA1 = 269,
    HASH_SHA256 = 270,
    HASH_SHA384 = 271,
    HASH_SHA512 = 272,
    HASH_TIGER128 = 273,
    HASH_TIGER160 = 274,
    HASH_TIGER192 = 275,
    HASH_RIPEMD128 = 276,
    HASH_RIPEMD160 = 277,
};

// Bit i is the method of ordinal i; bits past the last method are never set.
using THashMethods = std::uint64_t;
static_assert(HashMethodCount <= 64, "a method set has one bit per method");
inline constexpr THashMethods AllHashMethods = (THashMethods{1} << HashMethodCount) - 1;

constexpr THashMethods MethodBit(int ordinal)
{
    return THashMethods{1} << ordinal;
}
constexpr THashMethods MethodBit(THashMethod m)
{
    return MethodBit(static_cast<int>(m));
}
constexpr bool HasMethod(THashMethods set, int ordinal)
{
    return ordinal >= 0 && ordinal < HashMethodCount && (set & MethodBit(ordinal)) != 0;
}

// A method's engine functions. The engine gives each handle a context of the
// row's ContextSize bytes; passes is the handle's pass count (Tiger's);
// Final writes the row's DigestBytes bytes, which the digest text shows in
// order, two hexadecimal digits each.
using THashInitFunction = void (*)(void* context);
using THashUpdateFunction = void (*)(void* context, const std::uint8_t* data, std::size_t length, int passes);
using THashFinalFunction = void (*)(void* context, int passes, std::uint8_t* digest);

// How other tools print a digest whose text differs from ours.
enum class TForeignOrder : std::uint8_t {
    Same,
    // rhash's TIGER: each 64-bit word's bytes in the order the hash puts
    // them out, where our text writes each word as a number.
    WordBytesReversed,
};

// Where a method's check box sits in the single file page's selector,
// 1-based as on screen; the boxes take the tab order of column, then row.
struct TSelectorCell {
    int Column = 0;
    int Row = 0;
};

struct THashMethodInfo {
    THashMethod Method;
    // Upper case, matched case-sensitively: digest files, the saved
    // selection, reports, the benchmark table.
    const char* Name;
    // The caption of its check box in the method selector.
    const char* Caption;
    std::uint32_t Type;
    std::size_t DigestBytes;
    std::size_t ContextSize;
    THashInitFunction Init;
    THashUpdateFunction Update;
    THashFinalFunction Final;
    // The pass count HashInit puts in the handle; 0 leaves it as it is.
    int Passes = 0;

    // The GNU tool that prints it and the file name of that tool's digests
    // (sha256sum, SHA256SUMS); none when no such tool exists.
    const char* GnuCommand = nullptr;
    const char* GnuDigestFile = nullptr;
    // The tags of BSD lines ("SHA256 (name) = digest") that mean it, matched
    // in any letter case: GNU's, BSD's, OpenSSL's and rhash's. The first is
    // the one written, and its digest goes in ForeignOrder.
    std::array<const char*, 3> Tags{};
    TForeignOrder ForeignOrder = TForeignOrder::Same;
    // What a digest file's name says about lines that carry no method, as
    // the reader reduces the name: its last part in lower case without a
    // trailing "sums" or "sum", so "md5" stands for MD5SUMS, x.md5 and
    // x.md5sum.
    std::array<const char*, 2> DigestNameKeys{};
    // The method a digest of its length is taken for when nothing else says
    // which; at most one method per length.
    bool LengthDefault = false;
    TSelectorCell Selector;

    constexpr int Ordinal() const { return static_cast<int>(Method); }
    constexpr int Digits() const { return static_cast<int>(2 * DigestBytes); }
};

// The largest DigestBytes of the table.
inline constexpr std::size_t MaxDigestBytes = 64;

// Every method, in ordinal order.
std::span<const THashMethodInfo, HashMethodCount> HashMethodTable() noexcept;
// The row of an ordinal, of a type code, of a name (case-sensitive); nullptr
// when there is none.
const THashMethodInfo* FindHashMethod(int ordinal) noexcept;
const THashMethodInfo* FindHashMethodByType(std::uint32_t type) noexcept;
const THashMethodInfo* FindHashMethodByName(std::string_view name) noexcept;

// A digest text in the order other tools print the method's digests, or
// from that order back to ours (the same exchange): with WordBytesReversed,
// the bytes (digit pairs) of each whole 16-digit word reversed.
template <typename TText> TText ForeignDigestText(const THashMethodInfo& method, TText text)
{
    if (method.ForeignOrder != TForeignOrder::WordBytesReversed) {
        return text;
    }
    using TIndex = decltype(text.size());
    constexpr TIndex kWordDigits = 16;
    for (TIndex word = 0; word + kWordDigits <= text.size(); word += kWordDigits) {
        for (TIndex i = 0; i < kWordDigits / 2; i += 2) {
            const TIndex j = word + kWordDigits - 2 - i;
            std::swap(text[word + i], text[j]);
            std::swap(text[word + i + 1], text[j + 1]);
        }
    }
    return text;
}

// "Undefined (%d)" for an ordinal outside the table.
std::string HashMethodName(int ordinal);

// The engine type code; 0 (which the engine rejects) for an unknown ordinal,
// with "Unknown hash method: Ord(%d)" in error when given.
std::uint32_t HashMethodType(int ordinal, std::string* error = nullptr) noexcept;

// Digest text length of a method, 0 for an unknown ordinal.
int HashMethodDigits(int ordinal) noexcept;

int HashMethodBuffer(const void* data, std::int32_t length, int ordinal, std::string& text) noexcept;

std::string HashMethodsToStr(THashMethods methods);
THashMethods StrToHashMethods(std::string_view text);

} // namespace corva::hash
