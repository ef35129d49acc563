/*
 * Writes numbers and bytes as lower-case hex by growing the string once and filling the new places
 * by index.
 */
#include "CryptoUtils.h"

namespace corva::hash {

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";
}

void AppendHexDigits(std::string& text, std::uint64_t value, int count)
{
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(count));
    // Filled from the right, lowest nibble first: 0x1A3 with count 4 gives 01a3, with count 2 a3.
    for (int i = count - 1; i >= 0; --i) {
        text[start + static_cast<std::size_t>(i)] = kHexDigits[value & 0xFU];
        value >>= 4;
    }
}

std::string HexDigits(std::uint64_t value, int count)
{
    std::string text;
    AppendHexDigits(text, value, count);
    return text;
}

void AppendHexBytes(std::string& text, const std::uint8_t* bytes, std::size_t count)
{
    const std::size_t start = text.size();
    text.resize(start + 2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first: 0xA5 becomes a5.
        text[start + 2 * i] = kHexDigits[bytes[i] >> 4];
        text[start + 2 * i + 1] = kHexDigits[bytes[i] & 0xFU];
    }
}

} // namespace corva::hash
