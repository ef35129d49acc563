#include "SHA3.h"

#include "CryptoUtils.h"

#include <array>
#include <bit>
#include <cstring>

namespace corva::hash {

namespace {

constexpr int kRounds = 24;

// Round constant i is rc(j + 7i) at bit 2^j - 1 for j = 0..6, rc being the
// output of the LFSR x^8 + x^6 + x^5 + x^4 + 1 (FIPS 202, 3.2.5).
constexpr std::array<std::uint64_t, kRounds> MakeRoundConstants()
{
    std::array<std::uint64_t, kRounds> constants{};
    std::uint8_t r = 1;
    for (int round = 0; round < kRounds; ++round) {
        for (int j = 0; j < 7; ++j) {
            if ((r & 1U) != 0) {
                constants[round] |= std::uint64_t{1} << ((1U << j) - 1);
            }
            r = static_cast<std::uint8_t>((r & 0x80U) != 0 ? (r << 1) ^ 0x71U : r << 1);
        }
    }
    return constants;
}

// Rho's rotation of lane (x, y), at x + 5 * y: walking from lane (1, 0),
// step t goes to (y, 2x + 3y) and rotates by (t + 1)(t + 2) / 2 (FIPS 202,
// 3.2.2).
constexpr std::array<int, 25> MakeRotations()
{
    std::array<int, 25> rotations{};
    int x = 1;
    int y = 0;
    for (int t = 0; t < kRounds; ++t) {
        rotations[x + 5 * y] = ((t + 1) * (t + 2) / 2) % 64;
        const int nextY = (2 * x + 3 * y) % 5;
        x = y;
        y = nextY;
    }
    return rotations;
}

constexpr auto kRoundConstants = MakeRoundConstants();
constexpr auto kRotations = MakeRotations();

static_assert(kRoundConstants[0] == 1 && kRoundConstants[1] == 0x8082 && kRoundConstants[23] == 0x8000000080008008ULL);
static_assert(kRotations[0] == 0 && kRotations[1] == 1 && kRotations[24] == 14);

// Lane (x, y) after theta, rho and pi: pi brings it from lane (x + 3y, x).
// Every index is a constant, so the lanes can live in registers.
template <int X, int Y> std::uint64_t ThetaRhoPi(const std::uint64_t a[25], const std::uint64_t d[5])
{
    constexpr int from = (X + 3 * Y) % 5 + 5 * X;
    return std::rotl(a[from] ^ d[from % 5], kRotations[from]);
}

// Row y of the round's output: chi over the row.
template <int Y> void ChiRow(const std::uint64_t a[25], const std::uint64_t d[5], std::uint64_t out[25])
{
    const std::uint64_t b0 = ThetaRhoPi<0, Y>(a, d);
    const std::uint64_t b1 = ThetaRhoPi<1, Y>(a, d);
    const std::uint64_t b2 = ThetaRhoPi<2, Y>(a, d);
    const std::uint64_t b3 = ThetaRhoPi<3, Y>(a, d);
    const std::uint64_t b4 = ThetaRhoPi<4, Y>(a, d);
    out[5 * Y] = b0 ^ (~b1 & b2);
    out[5 * Y + 1] = b1 ^ (~b2 & b3);
    out[5 * Y + 2] = b2 ^ (~b3 & b4);
    out[5 * Y + 3] = b3 ^ (~b4 & b0);
    out[5 * Y + 4] = b4 ^ (~b0 & b1);
}

// One round from a into out; iota adds the round's constant.
inline void Round(const std::uint64_t a[25], std::uint64_t out[25], std::uint64_t constant)
{
    // Theta: each column's parity, into the lanes of the columns beside it.
    std::uint64_t c[5];
    for (int x = 0; x < 5; ++x) {
        c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    }
    const std::uint64_t d[5] = {c[4] ^ std::rotl(c[1], 1), c[0] ^ std::rotl(c[2], 1), c[1] ^ std::rotl(c[3], 1),
        c[2] ^ std::rotl(c[4], 1), c[3] ^ std::rotl(c[0], 1)};
    ChiRow<0>(a, d, out);
    ChiRow<1>(a, d, out);
    ChiRow<2>(a, d, out);
    ChiRow<3>(a, d, out);
    ChiRow<4>(a, d, out);
    out[0] ^= constant;
}

// SHA-3's domain bits 01 and the first bit of the pad10*1 rule, then its
// last bit at the end of the block.
constexpr std::uint8_t kDomainPad = 0x06;
constexpr std::uint8_t kLastPadBit = 0x80;

void Init(TSHA3Context& context, std::size_t digestBytes)
{
    std::memset(context.State, 0, sizeof context.State);
    context.Rate = static_cast<std::uint32_t>(200 - 2 * digestBytes);
    context.Used = 0;
}

void XorByte(std::uint64_t state[25], std::size_t index, std::uint8_t byte)
{
    state[index / 8] ^= std::uint64_t{byte} << (8 * (index % 8));
}

void Final(TSHA3Context& context, std::uint8_t* digest, std::size_t digestBytes)
{
    XorByte(context.State, context.Used, kDomainPad);
    XorByte(context.State, context.Rate - 1, kLastPadBit);
    KeccakF1600(context.State);
    for (std::size_t i = 0; i < digestBytes; i += 8) {
        std::uint8_t lane[8];
        StoreLE64(lane, context.State[i / 8]);
        std::memcpy(digest + i, lane, digestBytes - i < 8 ? digestBytes - i : 8);
    }
    context.Used = 0;
}

} // namespace

void KeccakF1600(std::uint64_t state[25])
{
    std::uint64_t a[25];
    std::uint64_t e[25];
    std::memcpy(a, state, sizeof a);
    for (int round = 0; round < kRounds; round += 2) {
        Round(a, e, kRoundConstants[round]);
        Round(e, a, kRoundConstants[round + 1]);
    }
    std::memcpy(state, a, sizeof a);
}

void SHA3_224Init(TSHA3Context& context)
{
    Init(context, 28);
}

void SHA3_256Init(TSHA3Context& context)
{
    Init(context, 32);
}

void SHA3_384Init(TSHA3Context& context)
{
    Init(context, 48);
}

void SHA3_512Init(TSHA3Context& context)
{
    Init(context, 64);
}

void SHA3Update(TSHA3Context& context, const std::uint8_t* data, std::size_t length)
{
    const std::size_t rate = context.Rate;
    // Top up a block begun by an earlier update.
    while (context.Used != 0 && length != 0) {
        XorByte(context.State, context.Used, *data++);
        --length;
        if (++context.Used == rate) {
            KeccakF1600(context.State);
            context.Used = 0;
        }
    }
    // Whole blocks straight from the input, a lane at a time.
    for (; length >= rate; data += rate, length -= rate) {
        for (std::size_t i = 0; i < rate / 8; ++i) {
            context.State[i] ^= LoadLE64(data + 8 * i);
        }
        KeccakF1600(context.State);
    }
    for (std::size_t i = 0; i < length; ++i) {
        XorByte(context.State, i, data[i]);
    }
    context.Used += static_cast<std::uint32_t>(length); // Used was 0 unless length is
}

void SHA3_224Final(TSHA3Context& context, std::uint8_t digest[28])
{
    Final(context, digest, 28);
}

void SHA3_256Final(TSHA3Context& context, std::uint8_t digest[32])
{
    Final(context, digest, 32);
}

void SHA3_384Final(TSHA3Context& context, std::uint8_t digest[48])
{
    Final(context, digest, 48);
}

void SHA3_512Final(TSHA3Context& context, std::uint8_t digest[64])
{
    Final(context, digest, 64);
}

} // namespace corva::hash
