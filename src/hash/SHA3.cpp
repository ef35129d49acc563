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

// Rho and pi as one walk: starting from lane (1, 0), lane t moves to where pi
// sends it and is rotated by (t + 1)(t + 2) / 2 (FIPS 202, 3.2.2 and 3.2.3).
struct TRhoPi {
    std::array<int, kRounds> Lane; // the lane each step reads (and the next one writes)
    std::array<int, kRounds> Rotation;
};

constexpr TRhoPi MakeRhoPi()
{
    TRhoPi walk{};
    int x = 1;
    int y = 0;
    for (int t = 0; t < kRounds; ++t) {
        const int nextX = y;
        const int nextY = (2 * x + 3 * y) % 5;
        x = nextX;
        y = nextY;
        walk.Lane[t] = x + 5 * y;
        walk.Rotation[t] = ((t + 1) * (t + 2) / 2) % 64;
    }
    return walk;
}

constexpr auto kRoundConstants = MakeRoundConstants();
constexpr auto kRhoPi = MakeRhoPi();

static_assert(kRoundConstants[0] == 1 && kRoundConstants[1] == 0x8082 && kRoundConstants[23] == 0x8000000080008008ULL);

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
    std::memcpy(a, state, sizeof a);
    for (int round = 0; round < kRounds; ++round) {
        // Theta: each column's parity into the lanes of its neighbours.
        std::uint64_t c[5];
        for (int x = 0; x < 5; ++x) {
            c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        }
        for (int x = 0; x < 5; ++x) {
            const std::uint64_t d = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
            for (int y = 0; y < 25; y += 5) {
                a[x + y] ^= d;
            }
        }
        // Rho and pi.
        std::uint64_t carried = a[1];
        for (int t = 0; t < kRounds; ++t) {
            const int lane = kRhoPi.Lane[t];
            const std::uint64_t next = a[lane];
            a[lane] = std::rotl(carried, kRhoPi.Rotation[t]);
            carried = next;
        }
        // Chi, row by row.
        for (int y = 0; y < 25; y += 5) {
            std::uint64_t row[5];
            std::memcpy(row, a + y, sizeof row);
            for (int x = 0; x < 5; ++x) {
                a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
            }
        }
        // Iota.
        a[0] ^= kRoundConstants[round];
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
