#include "HashMethods.h"

#include "CryptoAPI.h"

#include <array>

namespace corva::hash {

namespace {

struct TMethodRow {
    const char* Name;
    std::uint32_t Type;
    int Digits;
};

constexpr std::array<TMethodRow, HashMethodCount> kMethods{{
    {"ADLER32", HASH_ADLER32, 8},
    {"CRC32", HASH_CRC32, 8},
    {"MD2", HASH_MD2, 32},
    {"MD4", HASH_MD4, 32},
    {"MD5", HASH_MD5, 32},
    {"SHA1", HASH_SHA1, 40},
    {"SHA256", HASH_SHA256, 64},
    {"SHA384", HASH_SHA384, 96},
    {"SHA512", HASH_SHA512, 128},
    {"RIPEMD128", HASH_RIPEMD128, 32},
    {"RIPEMD160", HASH_RIPEMD160, 40},
    {"TIGER128", HASH_TIGER128, 32},
    {"TIGER160", HASH_TIGER160, 40},
    {"TIGER192", HASH_TIGER192, 48},
    {"GOST", HASH_GOST, 64},
}};

static_assert(static_cast<int>(THashMethod::GOST) == HashMethodCount - 1);

constexpr bool InRange(int ordinal)
{
    return ordinal >= 0 && ordinal < HashMethodCount;
}

} // namespace

std::string HashMethodName(int ordinal)
{
    if (!InRange(ordinal)) {
        return "Undefined (" + std::to_string(ordinal) + ")";
    }
    return kMethods[static_cast<std::size_t>(ordinal)].Name;
}

std::uint32_t HashMethodType(int ordinal, std::string* error) noexcept
{
    if (!InRange(ordinal)) {
        if (error != nullptr) {
            try {
                *error = "Unknown hash method: Ord(" + std::to_string(ordinal) + ")";
            } catch (...) {
            }
        }
        return 0;
    }
    return kMethods[static_cast<std::size_t>(ordinal)].Type;
}

int HashMethodDigits(int ordinal) noexcept
{
    return InRange(ordinal) ? kMethods[static_cast<std::size_t>(ordinal)].Digits : 0;
}

int HashMethodBuffer(const void* data, std::int32_t length, int ordinal, std::string& text) noexcept
{
    return HashBuffer(HashMethodType(ordinal), data, length, text);
}

std::string HashMethodsToStr(THashMethods methods)
{
    std::string text;
    for (int i = 0; i < HashMethodCount; ++i) {
        if (HasMethod(methods, i)) {
            if (!text.empty()) {
                text += ',';
            }
            text += kMethods[static_cast<std::size_t>(i)].Name;
        }
    }
    return text;
}

THashMethods StrToHashMethods(std::string_view text)
{
    THashMethods methods = 0;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
            item = item.substr(1, item.size() - 2);
        }
        for (int i = 0; i < HashMethodCount; ++i) {
            if (item == kMethods[static_cast<std::size_t>(i)].Name) {
                methods |= MethodBit(i);
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return methods;
}

} // namespace corva::hash
