// The catalogue of the fifteen hash methods: their order, names and engine
// type codes, and the 16-bit method set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corva::hash {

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

// Bit i is the method of ordinal i; bit 15 is never set.
using THashMethods = std::uint16_t;
inline constexpr THashMethods AllHashMethods = 0x7FFF;

constexpr THashMethods MethodBit(int ordinal)
{
    return static_cast<THashMethods>(1U << ordinal);
}
constexpr THashMethods MethodBit(THashMethod m)
{
    return MethodBit(static_cast<int>(m));
}
constexpr bool HasMethod(THashMethods set, int ordinal)
{
    return ordinal >= 0 && ordinal < HashMethodCount && (set & MethodBit(ordinal)) != 0;
}

// "Undefined (%d)" for an ordinal outside 0..14.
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
