#include "CRC.h"

#include "CryptoUtils.h"

#include <array>

namespace corva::hash {

namespace {

// Table k maps a byte that lies k bytes ahead of the register's low byte, so
// sixteen bytes are folded per step (slicing-by-16). Table 0 is the classic
// one-byte table of the polynomial.
constexpr int kSlices = 16;

// 0x04C11DB7 with its bits reversed: the CRC is computed least significant
// bit first.
constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320U;

constexpr std::array<std::array<std::uint32_t, 256>, kSlices> MakeTables()
{
    std::array<std::array<std::uint32_t, 256>, kSlices> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1U) ? (c >> 1) ^ kReflectedPolynomial : c >> 1;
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

// What each path needs; the wide ones hand inputs below a few hundred bytes
// to the 128-bit one, so they need what it needs too.
constexpr TCpuFeatures kPclmulNeeds{.Sse41 = true, .Pclmul = true};
constexpr TCpuFeatures kVpclmulAvx2Needs{.Sse41 = true, .Pclmul = true, .Avx2 = true, .Vpclmul = true};
constexpr TCpuFeatures kVpclmulAvx512Needs{
    .Sse41 = true, .Pclmul = true, .Avx2 = true, .Avx512F = true, .Avx512BW = true, .Avx512VL = true, .Vpclmul = true};

constexpr TCodePath<TCRC32Update> kPaths[] = {
    {"portable", {}, CRC32UpdatePortable},
#if defined(CORVA_HASH_X86)
    {"pclmul", kPclmulNeeds, CRC32UpdatePclmul},
    {"vpclmul-avx2", kVpclmulAvx2Needs, CRC32UpdateVpclmulAvx2},
    {"vpclmul-avx512", kVpclmulAvx512Needs, CRC32UpdateVpclmulAvx512},
#endif
};

constexpr std::uint32_t kInitialRegister = 0xFFFFFFFFU;
constexpr std::uint32_t kFinalXor = 0xFFFFFFFFU;

} // namespace

std::uint32_t CRC32UpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    std::uint32_t c = crc;
    const auto& t = kTables;
    while (length >= 16) {
        const std::uint32_t w0 = LoadLE32(data) ^ c;
        const std::uint32_t w1 = LoadLE32(data + 4);
        const std::uint32_t w2 = LoadLE32(data + 8);
        const std::uint32_t w3 = LoadLE32(data + 12);
        // clang-format off
        c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24]
            ^ t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24]
            ^ t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24]
            ^ t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        // clang-format on
        data += 16;
        length -= 16;
    }
    // The tails of the folding paths end here too, so spare them most of the
    // byte-at-a-time chain.
    if (length >= 8) {
        const std::uint32_t w0 = LoadLE32(data) ^ c;
        const std::uint32_t w1 = LoadLE32(data + 4);
        // clang-format off
        c = t[7][w0 & 0xFF] ^ t[6][(w0 >> 8) & 0xFF] ^ t[5][(w0 >> 16) & 0xFF] ^ t[4][w0 >> 24]
            ^ t[3][w1 & 0xFF] ^ t[2][(w1 >> 8) & 0xFF] ^ t[1][(w1 >> 16) & 0xFF] ^ t[0][w1 >> 24];
        // clang-format on
        data += 8;
        length -= 8;
    }
    if (length >= 4) {
        const std::uint32_t w = LoadLE32(data) ^ c;
        c = t[3][w & 0xFF] ^ t[2][(w >> 8) & 0xFF] ^ t[1][(w >> 16) & 0xFF] ^ t[0][w >> 24];
        data += 4;
        length -= 4;
    }
    while (length-- > 0) {
        c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFFU];
    }
    return c;
}

std::span<const TCodePath<TCRC32Update>> CRC32Paths()
{
    return kPaths;
}

const TCodePath<TCRC32Update>& ActiveCRC32Path()
{
    static const TCodePath<TCRC32Update>& active = ChoosePath(CRC32Paths(), UsableCpuFeatures());
    return active;
}

void CRC32Init(std::uint32_t& crc)
{
    crc = kInitialRegister;
}

void CRC32Update(std::uint32_t& crc, const std::uint8_t* data, std::size_t length)
{
    crc = ActiveCRC32Path().Function(crc, data, length);
}

void CRC32Final(std::uint32_t crc, std::uint8_t digest[4])
{
    StoreBE32(digest, crc ^ kFinalXor);
}

} // namespace corva::hash
