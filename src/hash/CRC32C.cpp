#include "CRC32C.h"

#include "CryptoUtils.h"

#include <array>

namespace corva::hash {

namespace {

// Table k maps a byte that lies k bytes ahead of the register's low byte, so
// sixteen bytes are folded per step; table 0 is the one-byte table.
constexpr int kSlices = 16;

// 0x1EDC6F41 with its bits reversed: the register shifts least significant
// bit first.
constexpr std::uint32_t kReflectedPolynomial = 0x82F63B78U;

constexpr std::array<std::array<std::uint32_t, 256>, kSlices> MakeTables()
{
    std::array<std::array<std::uint32_t, 256>, kSlices> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1U) != 0 ? (c >> 1) ^ kReflectedPolynomial : c >> 1;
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

constexpr TCodePath<TCRC32CUpdate> kPaths[] = {
    {"portable", {}, CRC32CUpdatePortable},
};

constexpr std::uint32_t kInitialRegister = 0xFFFFFFFFU;
constexpr std::uint32_t kFinalXor = 0xFFFFFFFFU;

// Four bytes of input, already xored with the register where they meet it,
// through the tables of their distance from the end of the step.
template <int Distance> std::uint32_t Fold(std::uint32_t w)
{
    const auto& t = kTables;
    return t[Distance + 3][w & 0xFFU] ^ t[Distance + 2][(w >> 8) & 0xFFU] ^ t[Distance + 1][(w >> 16) & 0xFFU]
        ^ t[Distance][w >> 24];
}

} // namespace

std::uint32_t CRC32CUpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    std::uint32_t c = crc;
    for (; length >= 16; data += 16, length -= 16) {
        c = Fold<12>(LoadLE32(data) ^ c) ^ Fold<8>(LoadLE32(data + 4)) ^ Fold<4>(LoadLE32(data + 8))
            ^ Fold<0>(LoadLE32(data + 12));
    }
    for (; length >= 4; data += 4, length -= 4) {
        c = Fold<0>(LoadLE32(data) ^ c);
    }
    for (; length > 0; --length) {
        c = (c >> 8) ^ kTables[0][(c ^ *data++) & 0xFFU];
    }
    return c;
}

std::span<const TCodePath<TCRC32CUpdate>> CRC32CPaths()
{
    return kPaths;
}

const TCodePath<TCRC32CUpdate>& ActiveCRC32CPath()
{
    static const TCodePath<TCRC32CUpdate>& active = ChoosePath(CRC32CPaths(), UsableCpuFeatures());
    return active;
}

void CRC32CInit(std::uint32_t& crc)
{
    crc = kInitialRegister;
}

void CRC32CUpdate(std::uint32_t& crc, const std::uint8_t* data, std::size_t length)
{
    crc = ActiveCRC32CPath().Function(crc, data, length);
}

void CRC32CFinal(std::uint32_t crc, std::uint8_t digest[4])
{
    StoreBE32(digest, crc ^ kFinalXor);
}

} // namespace corva::hash
