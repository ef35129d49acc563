#include "CRC.h"

#include "CryptoUtils.h"

#include <array>

namespace corva::hash {

namespace {

// Table k maps a byte that lies k bytes ahead of the register's low byte, so
// sixteen bytes are folded per step (slicing-by-16). Table 0 is the classic
// one-byte table of polynomial 0xEDB88320.
constexpr int kSlices = 16;

constexpr std::array<std::array<std::uint32_t, 256>, kSlices> MakeTables()
{
    std::array<std::array<std::uint32_t, 256>, kSlices> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1U) ? (c >> 1) ^ 0xEDB88320U : c >> 1;
        }
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        for (int k = 1; k < kSlices; ++k) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFU];
        }
    }
    return t;
}

constexpr auto kTables = MakeTables();

} // namespace

void CRC32Init(std::uint32_t& crc)
{
    crc = 0xFFFFFFFFU;
}

void CRC32Update(std::uint32_t& crc, const std::uint8_t* data, std::size_t length)
{
    std::uint32_t c = crc;
    const auto& t = kTables;
    while (length >= 16) {
        const std::uint32_t w0 = LoadLE32(data) ^ c;
        const std::uint32_t w1 = LoadLE32(data + 4);
        const std::uint32_t w2 = LoadLE32(data + 8);
        const std::uint32_t w3 = LoadLE32(data + 12);
        c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24]
            ^ t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24]
            ^ t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24]
            ^ t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        data += 16;
        length -= 16;
    }
    while (length-- > 0) {
        c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFFU];
    }
    crc = c;
}

std::string CRC32Final(std::uint32_t crc)
{
    return HexDigits(crc ^ 0xFFFFFFFFU, 8);
}

} // namespace corva::hash
