#include "Gost.h"

#include "CryptoUtils.h"

#include <algorithm>
#include <cstring>

namespace corva::hash {

namespace {

// The S-boxes of the test parameter set of GOST R 34.11-94; box 0 acts on
// the lowest nibble of the round input.
constexpr std::uint8_t kSBox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// Table k maps byte k of the round input through the two S-boxes of its
// nibbles, already in place and rotated, so a round is four look-ups.
struct TRoundTables {
    std::uint32_t Byte[4][256];
};

constexpr TRoundTables MakeRoundTables()
{
    TRoundTables tables{};
    for (unsigned k = 0; k < 4; ++k) {
        for (unsigned x = 0; x < 256; ++x) {
            const std::uint32_t low = kSBox[2 * k][x & 15U];
            const std::uint32_t high = kSBox[2 * k + 1][x >> 4];
            tables.Byte[k][x] = RotateLeft32((low | (high << 4)) << (8 * k), 11);
        }
    }
    return tables;
}

alignas(64) constexpr TRoundTables kRound = MakeRoundTables();

inline std::uint32_t RoundFunction(std::uint32_t x)
{
    return kRound.Byte[0][x & 0xFFU] ^ kRound.Byte[1][(x >> 8) & 0xFFU] ^ kRound.Byte[2][(x >> 16) & 0xFFU]
        ^ kRound.Byte[3][x >> 24];
}

// One round of GOST 28147-89 on all four pieces at once: the four ciphers
// are independent, so interleaving them hides the latency of the look-ups.
// The halves change roles from round to round instead of being swapped.
#define CORVA_GOST_ROUND(in, out, k)                                                                                   \
    out##0 ^= RoundFunction(in##0 + key[0][k]);                                                                        \
    out##1 ^= RoundFunction(in##1 + key[1][k]);                                                                        \
    out##2 ^= RoundFunction(in##2 + key[2][k]);                                                                        \
    out##3 ^= RoundFunction(in##3 + key[3][k])

#define CORVA_GOST_PAIR(k1, k2)                                                                                        \
    CORVA_GOST_ROUND(n1_, n2_, k1);                                                                                    \
    CORVA_GOST_ROUND(n2_, n1_, k2)

// Transformation P: key word k gathers byte k of the four 64-bit words of w.
// Two rounds of byte exchanges transpose the 4 x 8 byte matrix so that word
// j of the result holds key words j (low half) and j + 4 (high half).
inline void MakeKey(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3, std::uint32_t (&key)[8])
{
    constexpr std::uint64_t kOddBytes = 0x00FF00FF00FF00FFULL;
    constexpr std::uint64_t kOddPairs = 0x0000FFFF0000FFFFULL;
    std::uint64_t t = ((w0 >> 8) ^ w1) & kOddBytes;
    w1 ^= t;
    w0 ^= t << 8;
    t = ((w2 >> 8) ^ w3) & kOddBytes;
    w3 ^= t;
    w2 ^= t << 8;
    t = ((w0 >> 16) ^ w2) & kOddPairs;
    w2 ^= t;
    w0 ^= t << 16;
    t = ((w1 >> 16) ^ w3) & kOddPairs;
    w3 ^= t;
    w1 ^= t << 16;
    key[0] = static_cast<std::uint32_t>(w0);
    key[1] = static_cast<std::uint32_t>(w1);
    key[2] = static_cast<std::uint32_t>(w2);
    key[3] = static_cast<std::uint32_t>(w3);
    key[4] = static_cast<std::uint32_t>(w0 >> 32);
    key[5] = static_cast<std::uint32_t>(w1 >> 32);
    key[6] = static_cast<std::uint32_t>(w2 >> 32);
    key[7] = static_cast<std::uint32_t>(w3 >> 32);
}

// The shuffle psi shifts the sixteen 16-bit lanes of a 256-bit value down by
// one and feeds lanes 0, 1, 2, 3, 12 and 15 back into lane 15. Its powers
// below are that shift register unrolled: each output lane is the exclusive-
// or of a fixed set of input lanes, gathered here by 64-bit word and shift.
inline void Psi(const std::uint64_t (&x)[4], std::uint64_t (&y)[4])
{
    const std::uint64_t feedback = x[0] ^ (x[0] >> 16) ^ (x[0] >> 32) ^ (x[0] >> 48) ^ x[3] ^ (x[3] >> 48);
    y[0] = (x[0] >> 16) | (x[1] << 48);
    y[1] = (x[1] >> 16) | (x[2] << 48);
    y[2] = (x[2] >> 16) | (x[3] << 48);
    y[3] = (x[3] >> 16) | (feedback << 48);
}

inline void Psi12(const std::uint64_t (&x)[4], std::uint64_t (&y)[4])
{
    y[0] = x[3];
    y[1] = ((x[0] ^ x[3]) >> 48) ^ ((x[0] >> 32) & 0x000000000000FFFFULL) ^ ((x[3] >> 32) & 0x00000000FFFF0000ULL)
        ^ ((x[3] >> 16) & 0x0000FFFF00000000ULL) ^ ((x[0] >> 16) & 0x0000FFFF0000FFFFULL)
        ^ (x[0] & 0x0000FFFF0000FFFFULL) ^ (x[3] & 0x0000FFFFFFFFFFFFULL) ^ ((x[0] << 16) & 0xFFFF0000FFFF0000ULL)
        ^ ((x[1] ^ x[3]) << 16) ^ ((x[0] << 32) & 0x0000FFFF00000000ULL) ^ (x[3] << 32) ^ ((x[0] ^ x[1] ^ x[3]) << 48);
    y[2] = ((x[0] ^ x[1] ^ x[3]) >> 48) ^ ((x[3] >> 32) & 0x000000000000FFFFULL)
        ^ ((x[0] >> 32) & 0x00000000FFFF0000ULL) ^ ((x[0] >> 16) & 0x000000000000FFFFULL) ^ ((x[1] ^ x[3]) >> 16)
        ^ (x[0] & 0x0000FFFFFFFF0000ULL) ^ (x[3] & 0xFFFF000000000000ULL) ^ ((x[0] << 16) & 0x0000FFFFFFFF0000ULL)
        ^ ((x[1] ^ x[2] ^ x[3]) << 16) ^ ((x[0] << 32) & 0xFFFF000000000000ULL) ^ (x[1] << 32)
        ^ ((x[0] ^ x[2] ^ x[3]) << 48);
    y[3] = ((x[0] ^ x[1] ^ x[2]) >> 48) ^ (x[1] >> 32) ^ ((x[2] ^ x[3]) >> 16) ^ ((x[0] ^ x[3]) & 0x0000FFFFFFFFFFFFULL)
        ^ ((x[0] << 16) & 0xFFFF000000000000ULL) ^ ((x[1] ^ x[2] ^ x[3]) << 16) ^ ((x[0] << 32) & 0xFFFF000000000000ULL)
        ^ (x[2] << 32) ^ (x[0] << 48);
}

inline void Psi61(const std::uint64_t (&x)[4], std::uint64_t (&y)[4])
{
    y[0] = ((x[0] ^ x[1] ^ x[2] ^ x[3]) >> 48) ^ ((x[3] >> 32) & 0x000000000000FFFFULL)
        ^ ((x[0] >> 32) & 0x00000000FFFF0000ULL) ^ (x[2] >> 32) ^ ((x[0] >> 16) & 0x000000000000FFFFULL) ^ (x[3] >> 16)
        ^ (x[0] & 0x0000FFFFFFFF0000ULL) ^ (x[3] & 0xFFFF000000000000ULL) ^ ((x[0] << 16) & 0x0000FFFFFFFF0000ULL)
        ^ ((x[1] ^ x[2]) << 16) ^ ((x[0] << 32) & 0xFFFF000000000000ULL) ^ ((x[1] ^ x[3]) << 32)
        ^ ((x[0] ^ x[3]) << 48);
    y[1] = ((x[0] ^ x[1] ^ x[2] ^ x[3]) >> 48) ^ ((x[3] >> 32) & 0x000000000000FFFFULL)
        ^ ((x[0] >> 32) & 0x00000000FFFF0000ULL) ^ (x[1] >> 32) ^ ((x[0] >> 16) & 0x0000FFFFFFFF0000ULL) ^ (x[3] >> 16)
        ^ (x[3] & 0x0000FFFFFFFFFFFFULL) ^ (x[0] & 0xFFFF00000000FFFFULL) ^ ((x[0] << 16) & 0x0000FFFFFFFF0000ULL)
        ^ ((x[1] ^ x[2]) << 16) ^ ((x[0] << 32) & 0xFFFF000000000000ULL) ^ ((x[1] ^ x[2]) << 32)
        ^ ((x[0] ^ x[1] ^ x[3]) << 48);
    y[2] = ((x[1] ^ x[2]) >> 48) ^ ((x[0] ^ x[1] ^ x[2]) >> 32) ^ ((x[0] ^ x[1] ^ x[3]) >> 16)
        ^ ((x[0] ^ x[3]) & 0xFFFF000000000000ULL) ^ x[1] ^ ((x[0] << 16) & 0xFFFF000000000000ULL)
        ^ ((x[2] ^ x[3]) << 16) ^ ((x[0] << 32) & 0xFFFF000000000000ULL) ^ ((x[1] ^ x[2] ^ x[3]) << 32)
        ^ ((x[0] ^ x[1] ^ x[2] ^ x[3]) << 48);
    y[3] = (x[2] >> 48) ^ ((x[1] ^ x[2] ^ x[3]) >> 32) ^ ((x[3] >> 16) & 0x00000000FFFFFFFFULL)
        ^ ((x[0] >> 16) & 0x0000FFFF00000000ULL) ^ ((x[1] ^ x[2]) >> 16) ^ (x[0] & 0x00000000FFFFFFFFULL)
        ^ (x[1] ^ x[2] ^ x[3]) ^ ((x[0] << 16) & 0xFFFFFFFF00000000ULL) ^ (x[3] << 16) ^ ((x[0] ^ x[2]) << 32)
        ^ ((x[1] ^ x[2] ^ x[3]) << 48);
}

// C3 of the key generation, as four 64-bit words, least significant first.
constexpr std::uint64_t kC3[4]
    = {0xFF00FF00FF00FF00ULL, 0x00FF00FF00FF00FFULL, 0xFF0000FF00FFFF00ULL, 0xFF00FFFF000000FFULL};

// The step function on 64-bit words: h is updated in place.
inline void Step(std::uint64_t (&h)[4], const std::uint64_t (&m)[4])
{
    std::uint32_t key[4][8];

    // Key generation: U runs through A (with C3 added before the third key),
    // V through A twice per key.
    std::uint64_t u0 = h[0], u1 = h[1], u2 = h[2], u3 = h[3];
    std::uint64_t v0 = m[0], v1 = m[1], v2 = m[2], v3 = m[3];
    MakeKey(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, key[0]);
    for (int j = 1; j < 4; ++j) {
        // A(y4 || y3 || y2 || y1) = (y1 ^ y2) || y4 || y3 || y2.
        const std::uint64_t uf = u0 ^ u1;
        u0 = u1;
        u1 = u2;
        u2 = u3;
        u3 = uf;
        if (j == 2) {
            u0 ^= kC3[0];
            u1 ^= kC3[1];
            u2 ^= kC3[2];
            u3 ^= kC3[3];
        }
        const std::uint64_t vf0 = v0 ^ v1;
        const std::uint64_t vf1 = v1 ^ v2;
        v0 = v2;
        v1 = v3;
        v2 = vf0;
        v3 = vf1;
        MakeKey(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, key[j]);
    }

    // Simple substitution mode, 32 rounds: K0 to K7 three times, then K7 to
    // K0; piece j is encrypted with key j.
    std::uint32_t n1_0 = static_cast<std::uint32_t>(h[0]), n2_0 = static_cast<std::uint32_t>(h[0] >> 32);
    std::uint32_t n1_1 = static_cast<std::uint32_t>(h[1]), n2_1 = static_cast<std::uint32_t>(h[1] >> 32);
    std::uint32_t n1_2 = static_cast<std::uint32_t>(h[2]), n2_2 = static_cast<std::uint32_t>(h[2] >> 32);
    std::uint32_t n1_3 = static_cast<std::uint32_t>(h[3]), n2_3 = static_cast<std::uint32_t>(h[3] >> 32);
    CORVA_GOST_PAIR(0, 1);
    CORVA_GOST_PAIR(2, 3);
    CORVA_GOST_PAIR(4, 5);
    CORVA_GOST_PAIR(6, 7);
    CORVA_GOST_PAIR(0, 1);
    CORVA_GOST_PAIR(2, 3);
    CORVA_GOST_PAIR(4, 5);
    CORVA_GOST_PAIR(6, 7);
    CORVA_GOST_PAIR(0, 1);
    CORVA_GOST_PAIR(2, 3);
    CORVA_GOST_PAIR(4, 5);
    CORVA_GOST_PAIR(6, 7);
    CORVA_GOST_PAIR(7, 6);
    CORVA_GOST_PAIR(5, 4);
    CORVA_GOST_PAIR(3, 2);
    CORVA_GOST_PAIR(1, 0);

    // After the last round N1 holds the old N2 half: the halves come out
    // exchanged.
    std::uint64_t s[4] = {
        n2_0 | (static_cast<std::uint64_t>(n1_0) << 32),
        n2_1 | (static_cast<std::uint64_t>(n1_1) << 32),
        n2_2 | (static_cast<std::uint64_t>(n1_2) << 32),
        n2_3 | (static_cast<std::uint64_t>(n1_3) << 32),
    };
    // psi^61(H ^ psi(M ^ psi^12(S))).
    std::uint64_t t[4];
    Psi12(s, t);
    for (int j = 0; j < 4; ++j) {
        t[j] ^= m[j];
    }
    Psi(t, s);
    for (int j = 0; j < 4; ++j) {
        s[j] ^= h[j];
    }
    Psi61(s, h);
}

// Checksum addition with the carry rule of this engine: a word whose old
// value is all ones passes an incoming carry on only if the message word is
// all ones too, so it is not a plain 256-bit addition.
inline void AddToSum(std::uint32_t (&sum)[8], const std::uint32_t (&m)[8])
{
    std::uint32_t carry = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = m[i] + sum[i] + carry;
        carry = (m[i] == 0xFFFFFFFFU && sum[i] == 0xFFFFFFFFU) || word < m[i] ? 1U : 0U;
        sum[i] = word;
    }
}

// Length in bits, a true 256-bit addition.
inline void AddToLength(std::uint32_t (&length)[8], std::uint32_t bits)
{
    std::uint32_t carry = bits;
    for (int i = 0; i < 8 && carry != 0; ++i) {
        const std::uint32_t word = length[i] + carry;
        carry = word < carry ? 1U : 0U;
        length[i] = word;
    }
}

inline void ProcessBlock(TGostContext& context, const std::uint8_t* block, std::uint32_t bits)
{
    std::uint32_t m[8];
    for (int i = 0; i < 8; ++i) {
        m[i] = LoadLE32(block + 4 * i);
    }
    AddToSum(context.Sum, m);
    std::uint64_t h[4];
    std::uint64_t m64[4];
    for (int j = 0; j < 4; ++j) {
        h[j] = context.Hash[2 * j] | (static_cast<std::uint64_t>(context.Hash[2 * j + 1]) << 32);
        m64[j] = m[2 * j] | (static_cast<std::uint64_t>(m[2 * j + 1]) << 32);
    }
    Step(h, m64);
    for (int j = 0; j < 4; ++j) {
        context.Hash[2 * j] = static_cast<std::uint32_t>(h[j]);
        context.Hash[2 * j + 1] = static_cast<std::uint32_t>(h[j] >> 32);
    }
    AddToLength(context.Length, bits);
}

#undef CORVA_GOST_PAIR
#undef CORVA_GOST_ROUND

} // namespace

void GostStep(std::uint32_t hash[8], const std::uint32_t message[8])
{
    std::uint64_t h[4];
    std::uint64_t m[4];
    for (int j = 0; j < 4; ++j) {
        h[j] = hash[2 * j] | (static_cast<std::uint64_t>(hash[2 * j + 1]) << 32);
        m[j] = message[2 * j] | (static_cast<std::uint64_t>(message[2 * j + 1]) << 32);
    }
    Step(h, m);
    for (int j = 0; j < 4; ++j) {
        hash[2 * j] = static_cast<std::uint32_t>(h[j]);
        hash[2 * j + 1] = static_cast<std::uint32_t>(h[j] >> 32);
    }
}

void GostBlock(TGostContext& context, const std::uint8_t block[32], std::uint32_t bits)
{
    ProcessBlock(context, block, bits);
}

void GostInit(TGostContext& context)
{
    std::memset(&context, 0, sizeof context);
}

void GostUpdate(TGostContext& context, const std::uint8_t* data, std::size_t length)
{
    if (length == 0) {
        return;
    }
    if (context.Used > 0) {
        const std::size_t take = std::min<std::size_t>(32 - context.Used, length);
        std::memcpy(context.Partial + context.Used, data, take);
        context.Used += static_cast<std::uint32_t>(take);
        data += take;
        length -= take;
        if (context.Used < 32) {
            return;
        }
        ProcessBlock(context, context.Partial, 256);
    }
    // A last whole block waits in Partial (Used = 32) for the next update or
    // the finaliser, as the context has always recorded it; the digest is
    // the same either way.
    while (length > 32) {
        ProcessBlock(context, data, 256);
        data += 32;
        length -= 32;
    }
    std::memcpy(context.Partial, data, length);
    context.Used = static_cast<std::uint32_t>(length);
}

void GostFinal(TGostContext& context, std::uint8_t digest[32])
{
    if (context.Used > 0) {
        std::memset(context.Partial + context.Used, 0, 32 - context.Used);
        ProcessBlock(context, context.Partial, 8 * context.Used);
    }
    GostStep(context.Hash, context.Length);
    GostStep(context.Hash, context.Sum);
    for (int i = 0; i < 8; ++i) {
        StoreLE32(digest + 4 * i, context.Hash[i]);
    }
}

} // namespace corva::hash
