// SHA-384/SHA-512 block function for processors with AVX2 and BMI2.
//
// This file alone is compiled with -mavx2 -mbmi2, and its function runs only
// after UsableCpuFeatures() reported both.
//
// The rounds are a long dependency chain that leaves the vector units idle,
// so the message schedule of two blocks, one per 128-bit lane, is computed in
// vectors next to the rounds and stored as W+K, which the rounds then add
// from memory. Unlike the AVX-512 file (SHA512Blocks.h), which fills in a
// pair's schedule in the first half of each block's rounds, this one computes
// the next pair's schedule during all of the current pair's rounds, one step
// every five rounds: on Zen 3 the rounds ran 8-12% faster with the vector
// work spread that thinly. The code's speed hangs on how GCC allocates and
// orders it (moving one step from the end of the loop body to its start cost
// 7%), so changes here need measuring with bench/peers.
#include "CpuFeatures.h"
#include "SHA512Common.h"

#include <immintrin.h>

#include <utility>

namespace corva::hash {
namespace {

// sigma0 = ror 1 ^ ror 8 ^ shr 7; the byte-sized rotation is one shuffle.
inline __m256i SmallSigma0(__m256i x)
{
    const __m256i rotate8 = _mm256_setr_epi8(
        1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
    const __m256i shifts = _mm256_xor_si256(
        _mm256_srli_epi64(x, 7), _mm256_xor_si256(_mm256_srli_epi64(x, 1), _mm256_slli_epi64(x, 63)));
    return _mm256_xor_si256(shifts, _mm256_shuffle_epi8(x, rotate8));
}

// sigma1 = ror 19 ^ ror 61 ^ shr 6.
inline __m256i SmallSigma1(__m256i x)
{
    const __m256i right = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_srli_epi64(x, 19), _mm256_srli_epi64(x, 61)), _mm256_srli_epi64(x, 6));
    const __m256i left = _mm256_xor_si256(_mm256_slli_epi64(x, 45), _mm256_slli_epi64(x, 3));
    return _mm256_xor_si256(right, left);
}

__m256i Load256(const void* p)
{
    __m256i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// The store is opaque to the compiler, so the rounds load W+K back from the
// stack. Otherwise it forwards the words out of the vectors one extract at a
// time, which costs more than the loads and a register to address them.
inline void Store256(std::uint64_t* p, __m256i v)
{
    __asm__("vmovdqa %1, %0" : "=m"(*reinterpret_cast<__m256i*>(p)) : "x"(v));
}

// Reverses the bytes of each word; loaded through an opaque pointer where it
// is used, so that it does not hold a vector register through the rounds.
alignas(32) constexpr std::uint8_t kSwapBytes[32]
    = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};

// The stack holds two schedules: the rounds of one pair of blocks read theirs
// while the vectors write the next pair's. A schedule is 40 slots of four
// words, W+K of words t, t+1 of the first block, then of the second; after
// the slots come the round constants in the same layout, so that one
// register addresses both the slots and the constants added to them.
constexpr int kScheduleWords = 2 * 80;
constexpr int kHalfWords = 2 * kScheduleWords;

} // namespace

// Where W+K of word t of the first block sits (the second block's is 2
// further).
#define CORVA_WK(t) (2 * ((t) & ~1) + ((t)&1))

// x0 holds W[t-16], W[t-15] and becomes W[t], W[t+1]; both new words depend
// only on older ones (sigma1 reaches back two words), so a 2-word step needs
// no fix-up. alignr works per lane, which keeps the blocks apart. Step j
// writes slot j from q.
#define CORVA_SCHEDULE(x0, x1, x4, x5, x7, j)                                                                          \
    x0 = _mm256_add_epi64(_mm256_add_epi64(_mm256_add_epi64(x0, _mm256_alignr_epi8(x5, x4, 8)),                        \
                              SmallSigma0(_mm256_alignr_epi8(x1, x0, 8))),                                             \
        SmallSigma1(x7));                                                                                              \
    Store256(q + 4 * (j), _mm256_add_epi64(x0, Load256(q + 4 * (j) + kScheduleWords)));

// Words 2i, 2i+1 of both blocks from first and second, into slot i from q.
#define CORVA_LOAD(x, i)                                                                                               \
    x = LoadWords(first + 16 * (i), second + 16 * (i), swap);                                                          \
    Store256(q + 4 * (i), _mm256_add_epi64(x, Load256(q + 4 * (i) + kScheduleWords)));

// One round; the roles of a..h rotate between calls instead of the values
// moving. The rounds are bound by the count of scalar operations, not by
// their chain, so each operation counts: Maj(a, b, c) is b ^ ((a ^ b) & (b ^ c)),
// and a ^ b is the next round's b ^ c, so bc carries it from round to round
// (ab receives it) and Maj costs three operations instead of five. With
// T1 = h + Sigma1(e) + Ch(e, f, g) + W+K, the new e is d + T1 and the new a
// is T1 + Maj + Sigma0(a); h is summed into T1 in place.
#define CORVA_ROUND(a, b, c, d, e, f, g, h, t, bc, ab)                                                                 \
    {                                                                                                                  \
        (h) += w[CORVA_WK(t)];                                                                                         \
        (h) += (g) ^ ((e) & ((f) ^ (g)));                                                                              \
        (h) += BigSigma1(e);                                                                                           \
        (d) += (h);                                                                                                    \
        (ab) = (a) ^ (b);                                                                                              \
        (bc) = ((bc) & (ab)) ^ (b);                                                                                    \
        (h) += (bc);                                                                                                   \
        (h) += BigSigma0(a);                                                                                           \
    }

// Rounds t..t+4, then one schedule step. bcX holds b ^ c at round t.
#define CORVA_ROUNDS5(t, a, b, c, d, e, f, g, h, bcX, bcY, x0, x1, x4, x5, x7, j)                                      \
    CORVA_ROUND(a, b, c, d, e, f, g, h, (t), bcX, bcY)                                                                 \
    CORVA_ROUND(h, a, b, c, d, e, f, g, (t) + 1, bcY, bcX)                                                             \
    CORVA_ROUND(g, h, a, b, c, d, e, f, (t) + 2, bcX, bcY)                                                             \
    CORVA_ROUND(f, g, h, a, b, c, d, e, (t) + 3, bcY, bcX)                                                             \
    CORVA_ROUND(e, f, g, h, a, b, c, d, (t) + 4, bcX, bcY)                                                             \
    CORVA_SCHEDULE(x0, x1, x4, x5, x7, j)

// Forty rounds from w next to eight schedule steps into q: both the roles
// of a..h and those of the schedule's registers come back where they
// started, so the body runs as a loop, four times a pair. Forty is the
// fewest rounds that allows; eighty in one body ran 5% slower.
#define CORVA_ROUNDS40                                                                                                 \
    CORVA_ROUNDS5(0, a, b, c, d, e, f, g, h, bcA, bcB, x0, x1, x4, x5, x7, 0)                                          \
    CORVA_ROUNDS5(5, d, e, f, g, h, a, b, c, bcB, bcA, x1, x2, x5, x6, x0, 1)                                          \
    CORVA_ROUNDS5(10, g, h, a, b, c, d, e, f, bcA, bcB, x2, x3, x6, x7, x1, 2)                                         \
    CORVA_ROUNDS5(15, b, c, d, e, f, g, h, a, bcB, bcA, x3, x4, x7, x0, x2, 3)                                         \
    CORVA_ROUNDS5(20, e, f, g, h, a, b, c, d, bcA, bcB, x4, x5, x0, x1, x3, 4)                                         \
    CORVA_ROUNDS5(25, h, a, b, c, d, e, f, g, bcB, bcA, x5, x6, x1, x2, x4, 5)                                         \
    CORVA_ROUNDS5(30, c, d, e, f, g, h, a, b, bcA, bcB, x6, x7, x2, x3, x5, 6)                                         \
    CORVA_ROUNDS5(35, f, g, h, a, b, c, d, e, bcB, bcA, x7, x0, x3, x4, x6, 7)

// An opaque loop counter: unrolled, the loops would outgrow the processor's
// cache of decoded instructions, and the rounds would wait for the decoders.
#define CORVA_KEEP_ROLLED(i) __asm__("" : "+r"(i))

// Words 0-15 of the pair at first, second into the schedule at q.
#define CORVA_LOAD_PAIR                                                                                                \
    {                                                                                                                  \
        const std::uint8_t* swapBytes = kSwapBytes;                                                                    \
        __asm__("" : "+r"(swapBytes));                                                                                 \
        const __m256i swap = Load256(swapBytes);                                                                       \
        CORVA_LOAD(x0, 0)                                                                                              \
        CORVA_LOAD(x1, 1)                                                                                              \
        CORVA_LOAD(x2, 2)                                                                                              \
        CORVA_LOAD(x3, 3)                                                                                              \
        CORVA_LOAD(x4, 4)                                                                                              \
        CORVA_LOAD(x5, 5)                                                                                              \
        CORVA_LOAD(x6, 6)                                                                                              \
        CORVA_LOAD(x7, 7)                                                                                              \
    }

// Each pair of blocks runs its 160 rounds next to the schedule of the next
// pair: its words 0-15 are loaded first, words 16-79 come one step every five
// rounds. A lone last block fills both lanes, so no byte past it is read.
//
// The function is aligned as the one in SHA512Blocks.h: the speed of its body
// depends on where it starts within a 64-byte line.
__attribute__((aligned(64))) void SHA512CompressAvx2(
    std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    if (blocks == 0) {
        return;
    }
    alignas(32) std::uint64_t schedules[2 * kHalfWords];
    for (int t = 0; t < 80; t += 2) {
        const __m256i k = _mm256_broadcastsi128_si256(Load128(kSHA512Rounds + t));
        Store256(schedules + kScheduleWords + 2 * t, k);
        Store256(schedules + kHalfWords + kScheduleWords + 2 * t, k);
    }
    std::uint64_t* current = schedules;
    std::uint64_t* next = schedules + kHalfWords;

    std::uint64_t a = state[0];
    std::uint64_t b = state[1];
    std::uint64_t c = state[2];
    std::uint64_t d = state[3];
    std::uint64_t e = state[4];
    std::uint64_t f = state[5];
    std::uint64_t g = state[6];
    std::uint64_t h = state[7];
    std::uint64_t bcA = b ^ c;
    std::uint64_t bcB = 0;

    // The whole schedule of the first pair.
    __m256i x0, x1, x2, x3, x4, x5, x6, x7;
    {
        const std::uint8_t* first = data;
        const std::uint8_t* second = blocks >= 2 ? data + 128 : data;
        std::uint64_t* q = current;
        CORVA_LOAD_PAIR
        for (q += 32; q != current + 4 * 40; q += 32) {
            CORVA_KEEP_ROLLED(q);
            CORVA_SCHEDULE(x0, x1, x4, x5, x7, 0)
            CORVA_SCHEDULE(x1, x2, x5, x6, x0, 1)
            CORVA_SCHEDULE(x2, x3, x6, x7, x1, 2)
            CORVA_SCHEDULE(x3, x4, x7, x0, x2, 3)
            CORVA_SCHEDULE(x4, x5, x0, x1, x3, 4)
            CORVA_SCHEDULE(x5, x6, x1, x2, x4, 5)
            CORVA_SCHEDULE(x6, x7, x2, x3, x5, 6)
            CORVA_SCHEDULE(x7, x0, x3, x4, x6, 7)
        }
    }

    for (;;) {
        // After the last pair the same code reschedules that pair and drops
        // the result, which keeps one copy of the rounds.
        {
            const std::uint8_t* first = blocks > 2 ? data + 256 : data;
            const std::uint8_t* second = blocks > 3 ? first + 128 : first;
            std::uint64_t* q = next;
            CORVA_LOAD_PAIR
        }
        for (int block = 0; block < 2; ++block) {
            const std::uint64_t* w = current + 2 * block;
            std::uint64_t* q = next + 32 + 64 * block;
            for (int i = 0; i < 2; ++i) {
                // Opaque, so that GCC keeps the count in memory and both
                // pointers in registers; made the loop's counter, it spills
                // them instead (6% slower).
                __asm__("" : "+r"(w), "+r"(q));
                CORVA_ROUNDS40
                w += 2 * 40;
                q += 4 * 8;
            }
            a = state[0] += a;
            b = state[1] += b;
            c = state[2] += c;
            d = state[3] += d;
            e = state[4] += e;
            f = state[5] += f;
            g = state[6] += g;
            h = state[7] += h;
            bcA = b ^ c;
            if (--blocks == 0) {
                return;
            }
        }
        data += 256;
        std::swap(current, next);
    }
}

#undef CORVA_LOAD_PAIR
#undef CORVA_KEEP_ROLLED
#undef CORVA_ROUNDS40
#undef CORVA_ROUNDS5
#undef CORVA_ROUND
#undef CORVA_LOAD
#undef CORVA_SCHEDULE
#undef CORVA_WK

} // namespace corva::hash
