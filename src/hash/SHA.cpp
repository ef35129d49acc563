/*
 * Hashes byte streams with SHA-1, SHA-256, SHA-384 and SHA-512. An Init loads the starting state,
 * Update compresses whole blocks and keeps the remainder in the context's Buffer, and Final pads,
 * compresses what is left and writes the state words out big-endian. Update and Final call their
 * block function through a table of code paths, from which one entry per function family is chosen
 * on first use and then kept. The portable block functions at the end are built from round macros,
 * and SHA-256 and SHA-512 share one template. A context doesn't record its algorithm, so the
 * caller must keep to one family from Init to Final.
 */
#include "SHA.h"

#include "CryptoUtils.h"
#include "SHAConstants.h"

#include <cstring>

namespace corva::hash {

namespace {

constexpr std::uint32_t kSHA1Init[5] = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};

// These are the high halves of the words in kSHA512Init: 0x6A09E667 here, 0x6A09E667F3BCC908
// there.
constexpr std::uint32_t kSHA256Init[8]
    = {0x6A09E667U, 0xBB67AE85U, 0x3C6EF372U, 0xA54FF53AU, 0x510E527FU, 0x9B05688CU, 0x1F83D9ABU, 0x5BE0CD19U};

// The low halves of these words are the SHA-224 starting values: 0xCBBB9D5DC1059ED8 ends in
// 0xC1059ED8.
constexpr std::uint64_t kSHA384Init[8] = {0xCBBB9D5DC1059ED8ULL, 0x629A292A367CD507ULL, 0x9159015A3070DD17ULL,
    0x152FECD8F70E5939ULL, 0x67332667FFC00B31ULL, 0x8EB44A8768581511ULL, 0xDB0C2E0D64F98FA7ULL, 0x47B5481DBEFA4FA4ULL};

constexpr std::uint64_t kSHA512Init[8] = {0x6A09E667F3BCC908ULL, 0xBB67AE8584CAA73BULL, 0x3C6EF372FE94F82BULL,
    0xA54FF53A5F1D36F1ULL, 0x510E527FADE682D1ULL, 0x9B05688C2B3E6C1FULL, 0x1F83D9ABFB41BD6BULL, 0x5BE0CD19137E2179ULL};

} // namespace

// The first 64 bits of the fractional parts of the cube roots of the first 80
// primes (FIPS 180-4, 4.2.3). Shared with the AVX2 block function.
// clang-format off
extern constexpr std::uint64_t kSHA512Rounds[80] = {
    0x428A2F98D728AE22ULL, 0x7137449123EF65CDULL, 0xB5C0FBCFEC4D3B2FULL, 0xE9B5DBA58189DBBCULL,
    0x3956C25BF348B538ULL, 0x59F111F1B605D019ULL, 0x923F82A4AF194F9BULL, 0xAB1C5ED5DA6D8118ULL,
    0xD807AA98A3030242ULL, 0x12835B0145706FBEULL, 0x243185BE4EE4B28CULL, 0x550C7DC3D5FFB4E2ULL,
    0x72BE5D74F27B896FULL, 0x80DEB1FE3B1696B1ULL, 0x9BDC06A725C71235ULL, 0xC19BF174CF692694ULL,
    0xE49B69C19EF14AD2ULL, 0xEFBE4786384F25E3ULL, 0x0FC19DC68B8CD5B5ULL, 0x240CA1CC77AC9C65ULL,
    0x2DE92C6F592B0275ULL, 0x4A7484AA6EA6E483ULL, 0x5CB0A9DCBD41FBD4ULL, 0x76F988DA831153B5ULL,
    0x983E5152EE66DFABULL, 0xA831C66D2DB43210ULL, 0xB00327C898FB213FULL, 0xBF597FC7BEEF0EE4ULL,
    0xC6E00BF33DA88FC2ULL, 0xD5A79147930AA725ULL, 0x06CA6351E003826FULL, 0x142929670A0E6E70ULL,
    0x27B70A8546D22FFCULL, 0x2E1B21385C26C926ULL, 0x4D2C6DFC5AC42AEDULL, 0x53380D139D95B3DFULL,
    0x650A73548BAF63DEULL, 0x766A0ABB3C77B2A8ULL, 0x81C2C92E47EDAEE6ULL, 0x92722C851482353BULL,
    0xA2BFE8A14CF10364ULL, 0xA81A664BBC423001ULL, 0xC24B8B70D0F89791ULL, 0xC76C51A30654BE30ULL,
    0xD192E819D6EF5218ULL, 0xD69906245565A910ULL, 0xF40E35855771202AULL, 0x106AA07032BBD1B8ULL,
    0x19A4C116B8D2D0C8ULL, 0x1E376C085141AB53ULL, 0x2748774CDF8EEB99ULL, 0x34B0BCB5E19B48A8ULL,
    0x391C0CB3C5C95A63ULL, 0x4ED8AA4AE3418ACBULL, 0x5B9CCA4F7763E373ULL, 0x682E6FF3D6B2B8A3ULL,
    0x748F82EE5DEFB2FCULL, 0x78A5636F43172F60ULL, 0x84C87814A1F0AB72ULL, 0x8CC702081A6439ECULL,
    0x90BEFFFA23631E28ULL, 0xA4506CEBDE82BDE9ULL, 0xBEF9A3F7B2C67915ULL, 0xC67178F2E372532BULL,
    0xCA273ECEEA26619CULL, 0xD186B8C721C0C207ULL, 0xEADA7DD6CDE0EB1EULL, 0xF57D4F7FEE6ED178ULL,
    0x06F067AA72176FBAULL, 0x0A637DC5A2C898A6ULL, 0x113F9804BEF90DAEULL, 0x1B710B35131C471BULL,
    0x28DB77F523047D84ULL, 0x32CAAB7B40C72493ULL, 0x3C9EBE0A15C9BEBCULL, 0x431D67C49C100D4CULL,
    0x4CC5D4BECB3E42B6ULL, 0x597F299CFC657E2AULL, 0x5FCB6FAB3AD6FAECULL, 0x6C44198C4A475817ULL};
// clang-format on

namespace {

// One constant for each run of twenty rounds: K0 for rounds 0 to 19, K1 for 20 to 39, K2 for 40 to
// 59 and K3 for 60 to 79.
constexpr std::uint32_t kSHA1K0 = 0x5A827999U;
constexpr std::uint32_t kSHA1K1 = 0x6ED9EBA1U;
constexpr std::uint32_t kSHA1K2 = 0x8F1BBCDCU;
constexpr std::uint32_t kSHA1K3 = 0xCA62C1D6U;

// CPU features that the accelerated entries below list as their needs. Each set has to cover the
// instructions its block function uses, since running an unsupported one is an illegal-instruction
// fault.
constexpr TCpuFeatures kShaNiNeeds{.Ssse3 = true, .Sse41 = true, .Sha = true};
constexpr TCpuFeatures kAvx2Needs{.Avx2 = true, .Bmi2 = true};
constexpr TCpuFeatures kAvx512Needs{.Avx2 = true, .Bmi1 = true, .Bmi2 = true, .Avx512F = true, .Avx512VL = true};

// The portable entry needs no features, so the table has a usable path on any machine. The SHA-NI
// entry sits under the same guard as its declaration in the header.
constexpr TCodePath<TSHACompress32> kSHA1Paths[] = {
    {"portable", {}, SHA1CompressPortable},
#if defined(CORVA_HASH_X86)
    {"sha-ni", kShaNiNeeds, SHA1CompressShaNi},
#endif
};

constexpr TCodePath<TSHACompress32> kSHA256Paths[] = {
    {"portable", {}, SHA256CompressPortable},
#if defined(CORVA_HASH_X86)
    {"sha-ni", kShaNiNeeds, SHA256CompressShaNi},
#endif
};

// SHA-384 has no table of its own, because it runs the same compression as SHA-512 and differs
// only in starting values and digest length.
constexpr TCodePath<TSHACompress64> kSHA512Paths[] = {
    {"portable", {}, SHA512CompressPortable},
#if defined(CORVA_HASH_X86)
    {"avx2", kAvx2Needs, SHA512CompressAvx2},
    {"avx512", kAvx512Needs, SHA512CompressAvx512},
#endif
};

constexpr std::size_t kBlock32 = 64; // SHA-1 and SHA-256
constexpr std::size_t kBlock64 = 128; // SHA-384 and SHA-512
// The bit count at the end of the padding: 64 bits for 64-byte blocks, 128
// bits for 128-byte ones.
constexpr std::size_t kLength32 = 8;
constexpr std::size_t kLength64 = 16;

// Count holds the bits of the blocks compressed so far.
template <std::size_t BlockSize, typename TContext, typename TCompress>
void Update(TContext& context, const std::uint8_t* data, std::size_t length, TCompress compress)
{
    // The callback takes a run of whole blocks, so a long input can reach the block function in
    // one call instead of one call per block.
    FeedBlocks<BlockSize>(
        context.Buffer, context.Used, data, length, [&](const std::uint8_t* blocks, std::size_t count) {
            compress(context.State, blocks, count);
            // Counted in bits: three 64-byte blocks add 8 * 64 * 3 = 1536. Bytes still waiting in
            // Buffer are left out here and added once, in Pad.
            context.Count += 8 * BlockSize * count;
        });
}

template <std::size_t BlockSize, std::size_t LengthSize, typename TContext, typename TCompress>
void Pad(TContext& context, TCompress compress)
{
    // Has to come before PadBlocks, which takes Count as the message length. For a 100-byte
    // SHA-256 message Count is 512 after one block and Used is 36, so the length becomes 512 + 288
    // = 800 bits.
    context.Count += 8 * context.Used;
    // This callback leaves Count alone, unlike the one in Update, because padding isn't part of
    // the message length.
    PadBlocks<BlockSize, LengthSize, std::endian::big>(context.Buffer, static_cast<std::size_t>(context.Used),
        context.Count, [&](const std::uint8_t* block, std::size_t count) { compress(context.State, block, count); });
    // Only Used is reset. State and Count still belong to the finished message, so the context
    // needs an Init before it can hash another one.
    context.Used = 0;
}

} // namespace

std::span<const TCodePath<TSHACompress32>> SHA1Paths()
{
    return kSHA1Paths;
}

const TCodePath<TSHACompress32>& ActiveSHA1Path()
{
    // A function-local static is initialised once, even when several threads arrive together. The
    // CPU is therefore queried on the first call only, and later calls return the same entry.
    static const TCodePath<TSHACompress32>& active = ChoosePath(SHA1Paths(), UsableCpuFeatures());
    return active;
}

std::span<const TCodePath<TSHACompress32>> SHA256Paths()
{
    return kSHA256Paths;
}

const TCodePath<TSHACompress32>& ActiveSHA256Path()
{
    static const TCodePath<TSHACompress32>& active = ChoosePath(SHA256Paths(), UsableCpuFeatures());
    return active;
}

std::span<const TCodePath<TSHACompress64>> SHA512Paths()
{
    return kSHA512Paths;
}

const TCodePath<TSHACompress64>& ActiveSHA512Path()
{
    static const TCodePath<TSHACompress64>& active = ChoosePath(SHA512Paths(), UsableCpuFeatures());
    return active;
}

void SHA1Init(TSHA256Context& context)
{
    std::memcpy(context.State, kSHA1Init, sizeof kSHA1Init);
    // SHA-1 fills five of the eight words in the context it shares with SHA-256. The other three
    // are zeroed so that the whole state has a defined value.
    std::memset(context.State + 5, 0, 3 * sizeof(std::uint32_t));
    context.Count = 0;
    context.Used = 0;
}

void SHA1Update(TSHA256Context& context, const std::uint8_t* data, std::size_t length)
{
    Update<kBlock32>(context, data, length, ActiveSHA1Path().Function);
}

// Writes 20 bytes, word i at offset 4 * i. A state word 0xEFCDAB89 at index 1 would become the
// bytes EF CD AB 89 at digest[4..7].
void SHA1Final(TSHA256Context& context, std::uint8_t digest[20])
{
    Pad<kBlock32, kLength32>(context, ActiveSHA1Path().Function);
    for (int i = 0; i < 5; ++i) {
        StoreBE32(digest + 4 * i, context.State[i]);
    }
}

void SHA256Init(TSHA256Context& context)
{
    std::memcpy(context.State, kSHA256Init, sizeof kSHA256Init);
    context.Count = 0;
    context.Used = 0;
}

void SHA256Update(TSHA256Context& context, const std::uint8_t* data, std::size_t length)
{
    Update<kBlock32>(context, data, length, ActiveSHA256Path().Function);
}

void SHA256Final(TSHA256Context& context, std::uint8_t digest[32])
{
    Pad<kBlock32, kLength32>(context, ActiveSHA256Path().Function);
    for (int i = 0; i < 8; ++i) {
        StoreBE32(digest + 4 * i, context.State[i]);
    }
}

// Only this call sets SHA-384 apart until the digest is written. It must be paired with
// SHA384Final, as nothing in the context tells the two variants apart.
void SHA384Init(TSHA512Context& context)
{
    std::memcpy(context.State, kSHA384Init, sizeof kSHA384Init);
    context.Count = 0;
    context.Used = 0;
}

void SHA512Init(TSHA512Context& context)
{
    std::memcpy(context.State, kSHA512Init, sizeof kSHA512Init);
    context.Count = 0;
    context.Used = 0;
}

void SHA512Update(TSHA512Context& context, const std::uint8_t* data, std::size_t length)
{
    Update<kBlock64>(context, data, length, ActiveSHA512Path().Function);
}

namespace {

// SHA-384 is SHA-512 from other initial values, cut to six words.
void SHA512Finish(TSHA512Context& context, std::uint8_t* digest, int words)
{
    // Padding runs over the full eight-word state whatever the digest length. The cut happens only
    // in the loop below, where six words give 48 bytes and State[6] and State[7] are never written
    // out.
    Pad<kBlock64, kLength64>(context, ActiveSHA512Path().Function);
    for (int i = 0; i < words; ++i) {
        StoreBE64(digest + 8 * i, context.State[i]);
    }
}

} // namespace

void SHA384Final(TSHA512Context& context, std::uint8_t digest[48])
{
    SHA512Finish(context, digest, 6);
}

void SHA512Final(TSHA512Context& context, std::uint8_t digest[64])
{
    SHA512Finish(context, digest, 8);
}

// The compression functions keep the sixteen most recent schedule words in a
// ring indexed by round & 15 and extend it on the fly. Every round is spelt
// out with compile-time indices; instead of shifting a..h after each round,
// consecutive rounds are invoked with the variable roles rotated, so the
// working words never move.

// Round i's message word: loaded for the first sixteen rounds, expanded
// after. The condition folds at compile time. Kept from clang-format, which
// takes `(i) & 15` for a cast and glues it into `(i)&15`.
// clang-format off
#define SHA1_W(i)                                                                                                \
    ((i) < 16 ? (w[(i) & 15] = LoadBE32(data + 4 * ((i) & 15)))                                                \
              : (w[(i) & 15] = RotateLeft32(                                                                   \
                     w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1)))
// clang-format on

#define SHA1_CHOICE(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))

// Each round changes two variables: e receives the sum and b is rotated. SHA1_W also writes the
// ring, so a round must be expanded exactly once and in order, or later schedule words are built
// from the wrong entries.
#define SHA1_R0(a, b, c, d, e, i)                                                                                      \
    e += RotateLeft32(a, 5) + SHA1_CHOICE(b, c, d) + kSHA1K0 + SHA1_W(i);                                              \
    (b) = RotateLeft32(b, 30);
#define SHA1_R1(a, b, c, d, e, i)                                                                                      \
    e += RotateLeft32(a, 5) + SHA1_PARITY(b, c, d) + kSHA1K1 + SHA1_W(i);                                              \
    (b) = RotateLeft32(b, 30);
// Majority as a sum of two disjoint terms lets both additions into e proceed
// independently.
#define SHA1_R2(a, b, c, d, e, i)                                                                                      \
    e += RotateLeft32(a, 5) + ((b) & (c)) + ((d) & ((b) ^ (c))) + kSHA1K2 + SHA1_W(i);                                 \
    (b) = RotateLeft32(b, 30);
#define SHA1_R3(a, b, c, d, e, i)                                                                                      \
    e += RotateLeft32(a, 5) + SHA1_PARITY(b, c, d) + kSHA1K3 + SHA1_W(i);                                              \
    (b) = RotateLeft32(b, 30);

// After a round the variable e holds the new a, so the next round is invoked with e in first
// place. Five rounds bring every role back to its own variable, which lets the groups follow one
// another without any moves.
#define SHA1_FIVE(R, i)                                                                                                \
    R(a, b, c, d, e, (i))                                                                                              \
    R(e, a, b, c, d, (i) + 1)                                                                                          \
    R(d, e, a, b, c, (i) + 2)                                                                                          \
    R(c, d, e, a, b, (i) + 3)                                                                                          \
    R(b, c, d, e, a, (i) + 4)

// clang-tidy counts the message word's ?: once per unrolled round; it folds
// at compile time, and the body is a straight line.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void SHA1CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    // The working words stay in locals across all blocks and go back to state only after the loop.
    // With zero blocks the same values are written back unchanged.
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    std::uint32_t e = state[4];
    std::uint32_t w[16];
    for (; blocks != 0; --blocks, data += 64) {
        // The chaining value from before the block, added back after round 79. The rounds
        // overwrite a to e, so it has to be saved first.
        const std::uint32_t a0 = a;
        const std::uint32_t b0 = b;
        const std::uint32_t c0 = c;
        const std::uint32_t d0 = d;
        const std::uint32_t e0 = e;

        // Sixteen groups of five make 80 rounds. The fourth group spans the switch from loading to
        // expanding: round 15 loads the last word, and round 16 replaces w[0] with w[13] ^ w[8] ^
        // w[2] ^ w[0] rotated left by one.
        SHA1_FIVE(SHA1_R0, 0)
        SHA1_FIVE(SHA1_R0, 5)
        SHA1_FIVE(SHA1_R0, 10)
        SHA1_FIVE(SHA1_R0, 15)
        SHA1_FIVE(SHA1_R1, 20)
        SHA1_FIVE(SHA1_R1, 25)
        SHA1_FIVE(SHA1_R1, 30)
        SHA1_FIVE(SHA1_R1, 35)
        SHA1_FIVE(SHA1_R2, 40)
        SHA1_FIVE(SHA1_R2, 45)
        SHA1_FIVE(SHA1_R2, 50)
        SHA1_FIVE(SHA1_R2, 55)
        SHA1_FIVE(SHA1_R3, 60)
        SHA1_FIVE(SHA1_R3, 65)
        SHA1_FIVE(SHA1_R3, 70)
        SHA1_FIVE(SHA1_R3, 75)

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

#undef SHA1_FIVE
#undef SHA1_R3
#undef SHA1_R2
#undef SHA1_R1
#undef SHA1_R0
#undef SHA1_PARITY
#undef SHA1_CHOICE
#undef SHA1_W

namespace {

// SHA-256 and SHA-512 differ in the word, the count of rounds, the
// constants and the rotation counts; the rounds are written once over
// these. The big sigmas rotate by partial sums nested inside one another,
// which saves register copies on two-operand machines.
struct TSHA256Words {
    using TWord = std::uint32_t;
    static constexpr int Rounds = 64;
    static constexpr const TWord* K = kSHA256Rounds;
    static TWord Load(const std::uint8_t* p) { return LoadBE32(p); }
    // The nested counts add up from the outside in: 2, 2 + 11 = 13 and 13 + 9 = 22, so this is the
    // XOR of x rotated right by 2, 13 and 22. Changing one count also shifts the rotations nested
    // inside it.
    static TWord S0(TWord x) { return RotateRight32(x ^ RotateRight32(x ^ RotateRight32(x, 9), 11), 2); }
    // Rotations by 6, 6 + 5 = 11 and 11 + 14 = 25.
    static TWord S1(TWord x) { return RotateRight32(x ^ RotateRight32(x ^ RotateRight32(x, 14), 5), 6); }
    // The small sigmas feed the message schedule. Their last term is a shift, which drops bits
    // instead of wrapping them, so it stands apart from the rotations.
    static TWord s0(TWord x) { return RotateRight32(x, 7) ^ RotateRight32(x, 18) ^ (x >> 3); }
    static TWord s1(TWord x) { return RotateRight32(x, 17) ^ RotateRight32(x, 19) ^ (x >> 10); }
};

struct TSHA512Words {
    using TWord = std::uint64_t;
    static constexpr int Rounds = 80;
    static constexpr const TWord* K = kSHA512Rounds;
    static TWord Load(const std::uint8_t* p) { return LoadBE64(p); }
    // Rotations by 28, 28 + 6 = 34 and 34 + 5 = 39.
    static TWord S0(TWord x) { return RotateRight64(x ^ RotateRight64(x ^ RotateRight64(x, 5), 6), 28); }
    // Rotations by 14, 14 + 4 = 18 and 18 + 23 = 41.
    static TWord S1(TWord x) { return RotateRight64(x ^ RotateRight64(x ^ RotateRight64(x, 23), 4), 14); }
    static TWord s0(TWord x) { return RotateRight64(x, 1) ^ RotateRight64(x, 8) ^ (x >> 7); }
    static TWord s1(TWord x) { return RotateRight64(x, 19) ^ RotateRight64(x, 61) ^ (x >> 6); }
};

// In this majority form a ^ b of one round is b ^ c of the next, so the
// compiler carries it over.
#define SHA2_CHOICE(e, f, g) ((g) ^ ((e) & ((f) ^ (g))))
// Starts from b and flips a bit only where b differs from both a and c, that is, where b is
// outvoted. For the bits 1, 0, 1 this gives ((1 ^ 0) & (0 ^ 1)) ^ 0 = 1.
#define SHA2_MAJORITY(a, b, c) ((((a) ^ (b)) & ((b) ^ (c))) ^ (b))

// clang-format off
#define SHA2_W(i)                                                                                                \
    ((i) < 16 ? (w[(i) & 15] = T::Load(data + sizeof(TWord) * ((i) & 15)))                                     \
              : (w[(i) & 15] += T::s1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + T::s0(w[((i) + 1) & 15])))
// clang-format on

#define SHA2_ROUND(a, b, c, d, e, f, g, h, i)                                                                          \
    h += T::S1(e) + SHA2_CHOICE(e, f, g) + T::K[i] + SHA2_W(i);                                                        \
    (d) += (h);                                                                                                        \
    (h) += T::S0(a) + SHA2_MAJORITY(a, b, c);

// A round leaves the new a in h and the new e in d, so the next one is invoked with h first and d
// in fifth place. Within a round, d takes h before the S0 and majority terms are added, since the
// new e must not include them. After eight rounds the roles are back where they began.
#define SHA2_EIGHT(i)                                                                                                  \
    SHA2_ROUND(a, b, c, d, e, f, g, h, (i))                                                                            \
    SHA2_ROUND(h, a, b, c, d, e, f, g, (i) + 1)                                                                        \
    SHA2_ROUND(g, h, a, b, c, d, e, f, (i) + 2)                                                                        \
    SHA2_ROUND(f, g, h, a, b, c, d, e, (i) + 3)                                                                        \
    SHA2_ROUND(e, f, g, h, a, b, c, d, (i) + 4)                                                                        \
    SHA2_ROUND(d, e, f, g, h, a, b, c, (i) + 5)                                                                        \
    SHA2_ROUND(c, d, e, f, g, h, a, b, (i) + 6)                                                                        \
    SHA2_ROUND(b, c, d, e, f, g, h, a, (i) + 7)

// Unrolled rounds, as above. NOLINTNEXTLINE(readability-function-cognitive-complexity)
template <typename T> void SHA2Blocks(typename T::TWord state[8], const std::uint8_t* data, std::size_t blocks)
{
    // The body spells out 64 rounds and optionally 16 more, so any other count would compile but
    // run the wrong number of rounds.
    static_assert(T::Rounds == 64 || T::Rounds == 80);
    using TWord = typename T::TWord;
    TWord a = state[0];
    TWord b = state[1];
    TWord c = state[2];
    TWord d = state[3];
    TWord e = state[4];
    TWord f = state[5];
    TWord g = state[6];
    TWord h = state[7];
    TWord w[16];
    // Advances by sixteen words, which is 64 bytes for SHA-256 and 128 for SHA-512.
    for (; blocks != 0; --blocks, data += 16 * sizeof(TWord)) {
        // The first two groups load the sixteen message words. From round 16 on, each slot is
        // updated in place: w[0] still holds the word from sixteen rounds back and gains s1(w[14])
        // + w[9] + s0(w[1]).
        SHA2_EIGHT(0)
        SHA2_EIGHT(8)
        SHA2_EIGHT(16)
        SHA2_EIGHT(24)
        SHA2_EIGHT(32)
        SHA2_EIGHT(40)
        SHA2_EIGHT(48)
        SHA2_EIGHT(56)
        if constexpr (T::Rounds == 80) {
            // Discarded for SHA-256, whose table of constants ends at index 63.
            SHA2_EIGHT(64)
            SHA2_EIGHT(72)
        }

        // Here state itself keeps the chaining value during the rounds, so no saved copies are
        // needed. Each sum is stored and also carried on in the local as the start of the next
        // block. With zero blocks state isn't touched.
        a = state[0] += a;
        b = state[1] += b;
        c = state[2] += c;
        d = state[3] += d;
        e = state[4] += e;
        f = state[5] += f;
        g = state[6] += g;
        h = state[7] += h;
    }
}

} // namespace

#undef SHA2_EIGHT
#undef SHA2_ROUND
#undef SHA2_W
#undef SHA2_MAJORITY
#undef SHA2_CHOICE

void SHA256CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    SHA2Blocks<TSHA256Words>(state, data, blocks);
}

void SHA512CompressPortable(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    SHA2Blocks<TSHA512Words>(state, data, blocks);
}

// Works on a bare state and does no padding or counting. The caller supplies blocks * 64 readable
// bytes and keeps track of the message length.
void SHA1Compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    ActiveSHA1Path().Function(state, data, blocks);
}

// SHA224Final passes its padded blocks through here, so SHA-224 follows the same active path as
// SHA-256.
void SHA256Compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    ActiveSHA256Path().Function(state, data, blocks);
}

// Blocks are 128 bytes here, so data must hold blocks * 128 bytes.
void SHA512Compress(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    ActiveSHA512Path().Function(state, data, blocks);
}

} // namespace corva::hash
