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
// work spread that thinly.
//
// The rounds and the schedule steps beside them are one block of inline
// assembly in a fixed order. Compiled from intrinsics, the same work ran
// 1-4% behind the fastest peer of bench/peers, moved by how GCC allocated
// and ordered it, which no change of the source controlled. Changes here
// need measuring with bench/peers.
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

// sigma0's byte rotation, which the assembly reads from memory.
alignas(32) constexpr std::uint8_t kRotate8[32]
    = {1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8};

// The stack holds two schedules: the rounds of one pair of blocks read theirs
// while the vectors write the next pair's. A schedule is 40 slots of four
// words, W+K of words t, t+1 of the first block, then of the second; after
// the slots come the round constants in the same layout, so that one
// register addresses both the slots and the constants added to them.
constexpr int kScheduleWords = 2 * 80;
constexpr int kHalfWords = 2 * kScheduleWords;
// The assembly finds a slot's constants this many bytes past the slot.
static_assert(kScheduleWords * 8 == 1280);

} // namespace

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

// From here the rounds are inline assembly. The schedule's words x0..x7 (as
// in CORVA_SCHEDULE) live in ymm8-ymm15 and ymm0-ymm2 are its scratch; the
// scalar registers are the asm operands a..h, bcA and bcB (b ^ c of one
// round and a ^ b for the next, trading roles), w (the W+K being read), q
// (the slots being written) and t0, t1 (scratch), each bound to a fixed
// register in SHA512CompressAvx2.
// clang-format off
#define CORVA_REG_x0 "ymm8"
#define CORVA_REG_x1 "ymm9"
#define CORVA_REG_x2 "ymm10"
#define CORVA_REG_x3 "ymm11"
#define CORVA_REG_x4 "ymm12"
#define CORVA_REG_x5 "ymm13"
#define CORVA_REG_x6 "ymm14"
#define CORVA_REG_x7 "ymm15"

// W+K of word t of the first block (the second block's is 2 further), as an
// expression for the assembler.
#define CORVA_WK(t) CORVA_WK_TEXT(t)
#define CORVA_WK_TEXT(t) "8*(2*(" #t ")-((" #t ")&1))(%[w])"

// Rounds t..t+4 and schedule step j, interleaved; a..h are round t's roles.
// A round adds T1 = h + Ch(e, f, g) + Sigma1(e) + W+K into h and d, then
// Maj(a, b, c) + Sigma0(a) into h, which becomes the next a. Maj is taken as
// (b & c) + (a & (b ^ c)), two parts with no bit in common: a reaches it
// through one AND and one addition, so the next round waits less on a than
// with b ^ ((a ^ b) & (b ^ c)), with which the rounds alone ran about 7%
// slower although it takes one operation less. b ^ c comes from the round
// before (bcX), which leaves a ^ b for the next (bcY). The step's 23 vector
// operations sit evenly among the 130 scalar ones; in one burst, or in
// pieces after each round, they measured slower.
#define CORVA_GROUP(t, a, b, c, d, e, f, g, h, bcX, bcY, x0, x1, x4, x5, x7, j)                                        \
    "mov %[" #f "], %[t0]\n\t"                                                                                         \
    "xor %[" #g "], %[t0]\n\t"                                                                                         \
    "vpalignr $8, %%" CORVA_REG_##x0 ", %%" CORVA_REG_##x1 ", %%ymm0\n\t"                                              \
    "and %[" #e "], %[t0]\n\t"                                                                                         \
    "xor %[" #g "], %[t0]\n\t"                                                                                         \
    "add " CORVA_WK((t) + 0) ", %[" #h "]\n\t"                                                                         \
    "add %[t0], %[" #h "]\n\t"                                                                                         \
    "rorx $14, %[" #e "], %[t0]\n\t"                                                                                   \
    "rorx $18, %[" #e "], %[t1]\n\t"                                                                                   \
    "vpsrlq $1, %%ymm0, %%ymm1\n\t"                                                                                    \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $41, %[" #e "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #h "]\n\t"                                                                                         \
    "add %[" #h "], %[" #d "]\n\t"                                                                                     \
    "mov %[" #b "], %[t0]\n\t"                                                                                         \
    "vpsllq $63, %%ymm0, %%ymm2\n\t"                                                                                   \
    "and %[" #c "], %[t0]\n\t"                                                                                         \
    "add %[t0], %[" #h "]\n\t"                                                                                         \
    "and %[" #a "], %[" #bcX "]\n\t"                                                                                   \
    "add %[" #bcX "], %[" #h "]\n\t"                                                                                   \
    "mov %[" #a "], %[" #bcY "]\n\t"                                                                                   \
    "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"                                                                                 \
    "xor %[" #b "], %[" #bcY "]\n\t"                                                                                   \
    "rorx $28, %[" #a "], %[t0]\n\t"                                                                                   \
    "rorx $34, %[" #a "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $39, %[" #a "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "vpsrlq $7, %%ymm0, %%ymm2\n\t"                                                                                    \
    "add %[t0], %[" #h "]\n\t"                                                                                         \
    "mov %[" #e "], %[t0]\n\t"                                                                                         \
    "xor %[" #f "], %[t0]\n\t"                                                                                         \
    "and %[" #d "], %[t0]\n\t"                                                                                         \
    "xor %[" #f "], %[t0]\n\t"                                                                                         \
    "add " CORVA_WK((t) + 1) ", %[" #g "]\n\t"                                                                         \
    "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"                                                                                 \
    "add %[t0], %[" #g "]\n\t"                                                                                         \
    "rorx $14, %[" #d "], %[t0]\n\t"                                                                                   \
    "rorx $18, %[" #d "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $41, %[" #d "], %[t1]\n\t"                                                                                   \
    "vpshufb %[rot8], %%ymm0, %%ymm0\n\t"                                                                              \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #g "]\n\t"                                                                                         \
    "add %[" #g "], %[" #c "]\n\t"                                                                                     \
    "mov %[" #a "], %[t0]\n\t"                                                                                         \
    "and %[" #b "], %[t0]\n\t"                                                                                         \
    "add %[t0], %[" #g "]\n\t"                                                                                         \
    "vpxor %%ymm0, %%ymm1, %%ymm1\n\t"                                                                                 \
    "and %[" #h "], %[" #bcY "]\n\t"                                                                                   \
    "add %[" #bcY "], %[" #g "]\n\t"                                                                                   \
    "mov %[" #h "], %[" #bcX "]\n\t"                                                                                   \
    "xor %[" #a "], %[" #bcX "]\n\t"                                                                                   \
    "rorx $28, %[" #h "], %[t0]\n\t"                                                                                   \
    "rorx $34, %[" #h "], %[t1]\n\t"                                                                                   \
    "vpaddq %%ymm1, %%" CORVA_REG_##x0 ", %%" CORVA_REG_##x0 "\n\t"                                                    \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $39, %[" #h "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #g "]\n\t"                                                                                         \
    "mov %[" #d "], %[t0]\n\t"                                                                                         \
    "vpalignr $8, %%" CORVA_REG_##x4 ", %%" CORVA_REG_##x5 ", %%ymm0\n\t"                                              \
    "xor %[" #e "], %[t0]\n\t"                                                                                         \
    "and %[" #c "], %[t0]\n\t"                                                                                         \
    "xor %[" #e "], %[t0]\n\t"                                                                                         \
    "add " CORVA_WK((t) + 2) ", %[" #f "]\n\t"                                                                         \
    "add %[t0], %[" #f "]\n\t"                                                                                         \
    "rorx $14, %[" #c "], %[t0]\n\t"                                                                                   \
    "vpaddq %%ymm0, %%" CORVA_REG_##x0 ", %%" CORVA_REG_##x0 "\n\t"                                                    \
    "rorx $18, %[" #c "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $41, %[" #c "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #f "]\n\t"                                                                                         \
    "add %[" #f "], %[" #b "]\n\t"                                                                                     \
    "vpsrlq $19, %%" CORVA_REG_##x7 ", %%ymm0\n\t"                                                                     \
    "mov %[" #h "], %[t0]\n\t"                                                                                         \
    "and %[" #a "], %[t0]\n\t"                                                                                         \
    "add %[t0], %[" #f "]\n\t"                                                                                         \
    "and %[" #g "], %[" #bcX "]\n\t"                                                                                   \
    "add %[" #bcX "], %[" #f "]\n\t"                                                                                   \
    "vpsrlq $61, %%" CORVA_REG_##x7 ", %%ymm1\n\t"                                                                     \
    "mov %[" #g "], %[" #bcY "]\n\t"                                                                                   \
    "xor %[" #h "], %[" #bcY "]\n\t"                                                                                   \
    "rorx $28, %[" #g "], %[t0]\n\t"                                                                                   \
    "rorx $34, %[" #g "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $39, %[" #g "], %[t1]\n\t"                                                                                   \
    "vpxor %%ymm1, %%ymm0, %%ymm0\n\t"                                                                                 \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #f "]\n\t"                                                                                         \
    "mov %[" #c "], %[t0]\n\t"                                                                                         \
    "xor %[" #d "], %[t0]\n\t"                                                                                         \
    "and %[" #b "], %[t0]\n\t"                                                                                         \
    "vpsrlq $6, %%" CORVA_REG_##x7 ", %%ymm1\n\t"                                                                      \
    "xor %[" #d "], %[t0]\n\t"                                                                                         \
    "add " CORVA_WK((t) + 3) ", %[" #e "]\n\t"                                                                         \
    "add %[t0], %[" #e "]\n\t"                                                                                         \
    "rorx $14, %[" #b "], %[t0]\n\t"                                                                                   \
    "rorx $18, %[" #b "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "vpxor %%ymm1, %%ymm0, %%ymm0\n\t"                                                                                 \
    "rorx $41, %[" #b "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #e "]\n\t"                                                                                         \
    "add %[" #e "], %[" #a "]\n\t"                                                                                     \
    "mov %[" #g "], %[t0]\n\t"                                                                                         \
    "and %[" #h "], %[t0]\n\t"                                                                                         \
    "vpsllq $45, %%" CORVA_REG_##x7 ", %%ymm1\n\t"                                                                     \
    "add %[t0], %[" #e "]\n\t"                                                                                         \
    "and %[" #f "], %[" #bcY "]\n\t"                                                                                   \
    "add %[" #bcY "], %[" #e "]\n\t"                                                                                   \
    "mov %[" #f "], %[" #bcX "]\n\t"                                                                                   \
    "xor %[" #g "], %[" #bcX "]\n\t"                                                                                   \
    "vpxor %%ymm1, %%ymm0, %%ymm0\n\t"                                                                                 \
    "rorx $28, %[" #f "], %[t0]\n\t"                                                                                   \
    "rorx $34, %[" #f "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $39, %[" #f "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #e "]\n\t"                                                                                         \
    "vpsllq $3, %%" CORVA_REG_##x7 ", %%ymm1\n\t"                                                                      \
    "mov %[" #b "], %[t0]\n\t"                                                                                         \
    "xor %[" #c "], %[t0]\n\t"                                                                                         \
    "and %[" #a "], %[t0]\n\t"                                                                                         \
    "xor %[" #c "], %[t0]\n\t"                                                                                         \
    "add " CORVA_WK((t) + 4) ", %[" #d "]\n\t"                                                                         \
    "add %[t0], %[" #d "]\n\t"                                                                                         \
    "vpxor %%ymm1, %%ymm0, %%ymm0\n\t"                                                                                 \
    "rorx $14, %[" #a "], %[t0]\n\t"                                                                                   \
    "rorx $18, %[" #a "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "rorx $41, %[" #a "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "vpaddq %%ymm0, %%" CORVA_REG_##x0 ", %%" CORVA_REG_##x0 "\n\t"                                                    \
    "add %[t0], %[" #d "]\n\t"                                                                                         \
    "add %[" #d "], %[" #h "]\n\t"                                                                                     \
    "mov %[" #f "], %[t0]\n\t"                                                                                         \
    "and %[" #g "], %[t0]\n\t"                                                                                         \
    "add %[t0], %[" #d "]\n\t"                                                                                         \
    "and %[" #e "], %[" #bcX "]\n\t"                                                                                   \
    "vpaddq 32*" #j "+1280(%[q]), %%" CORVA_REG_##x0 ", %%ymm1\n\t"                                                    \
    "add %[" #bcX "], %[" #d "]\n\t"                                                                                   \
    "mov %[" #e "], %[" #bcY "]\n\t"                                                                                   \
    "xor %[" #f "], %[" #bcY "]\n\t"                                                                                   \
    "rorx $28, %[" #e "], %[t0]\n\t"                                                                                   \
    "rorx $34, %[" #e "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "vmovdqa %%ymm1, 32*" #j "(%[q])\n\t"                                                                              \
    "rorx $39, %[" #e "], %[t1]\n\t"                                                                                   \
    "xor %[t1], %[t0]\n\t"                                                                                             \
    "add %[t0], %[" #d "]\n\t"

// Eighty rounds of one block from w next to sixteen schedule steps into q,
// as a 40-round loop: after forty rounds both the roles of a..h and those of
// x0..x7 are back where they started. x0..x7 come from and go back to xs.
//
// The loop is entered by a jump to its 64-byte aligned start: falling
// through into it from the code before, the same loop ran 5-15% slower at
// most of the offsets from a 64-byte boundary measured, entered by the jump
// just as fast at all of them.
#define CORVA_ROUNDS80                                                                                                 \
    "vmovdqa %[xs], %%ymm8\n\t"                                                                                        \
    "vmovdqa 32+%[xs], %%ymm9\n\t"                                                                                     \
    "vmovdqa 64+%[xs], %%ymm10\n\t"                                                                                    \
    "vmovdqa 96+%[xs], %%ymm11\n\t"                                                                                    \
    "vmovdqa 128+%[xs], %%ymm12\n\t"                                                                                   \
    "vmovdqa 160+%[xs], %%ymm13\n\t"                                                                                   \
    "vmovdqa 192+%[xs], %%ymm14\n\t"                                                                                   \
    "vmovdqa 224+%[xs], %%ymm15\n\t"                                                                                   \
    "jmp 1f\n\t"                                                                                                       \
    ".p2align 6\n"                                                                                                     \
    "1:\n\t"                                                                                                           \
    CORVA_GROUP(0, a, b, c, d, e, f, g, h, bcA, bcB, x0, x1, x4, x5, x7, 0)                                            \
    CORVA_GROUP(5, d, e, f, g, h, a, b, c, bcB, bcA, x1, x2, x5, x6, x0, 1)                                            \
    CORVA_GROUP(10, g, h, a, b, c, d, e, f, bcA, bcB, x2, x3, x6, x7, x1, 2)                                           \
    CORVA_GROUP(15, b, c, d, e, f, g, h, a, bcB, bcA, x3, x4, x7, x0, x2, 3)                                           \
    CORVA_GROUP(20, e, f, g, h, a, b, c, d, bcA, bcB, x4, x5, x0, x1, x3, 4)                                           \
    CORVA_GROUP(25, h, a, b, c, d, e, f, g, bcB, bcA, x5, x6, x1, x2, x4, 5)                                           \
    CORVA_GROUP(30, c, d, e, f, g, h, a, b, bcA, bcB, x6, x7, x2, x3, x5, 6)                                           \
    CORVA_GROUP(35, f, g, h, a, b, c, d, e, bcB, bcA, x7, x0, x3, x4, x6, 7)                                           \
    "add $640, %[w]\n\t"                                                                                               \
    "add $256, %[q]\n\t"                                                                                               \
    "cmp %[wend], %[w]\n\t"                                                                                            \
    "je 2f\n\t"                                                                                                        \
    "jmp 1b\n"                                                                                                         \
    "2:\n\t"                                                                                                           \
    "vmovdqa %%ymm8, %[xs]\n\t"                                                                                        \
    "vmovdqa %%ymm9, 32+%[xs]\n\t"                                                                                     \
    "vmovdqa %%ymm10, 64+%[xs]\n\t"                                                                                    \
    "vmovdqa %%ymm11, 96+%[xs]\n\t"                                                                                    \
    "vmovdqa %%ymm12, 128+%[xs]\n\t"                                                                                   \
    "vmovdqa %%ymm13, 160+%[xs]\n\t"                                                                                   \
    "vmovdqa %%ymm14, 192+%[xs]\n\t"                                                                                   \
    "vmovdqa %%ymm15, 224+%[xs]\n\t"
// clang-format on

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

// The rounds' assembly takes fourteen general registers; AddressSanitizer
// moves the stack operands to a frame of its own that needs one more to
// address, so it leaves this function's stack alone.
#if defined(__SANITIZE_ADDRESS__)
#define CORVA_NO_ASAN_STACK __attribute__((no_sanitize_address))
#else
#define CORVA_NO_ASAN_STACK
#endif

// Each pair of blocks runs its 160 rounds next to the schedule of the next
// pair: its words 0-15 are loaded first, words 16-79 come one step every five
// rounds. A lone last block fills both lanes, so no byte past it is read.
//
// The function is aligned as the one in SHA512Blocks.h; the loop of the
// rounds aligns itself.
CORVA_NO_ASAN_STACK __attribute__((aligned(64))) void SHA512CompressAvx2(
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

    CORVA_SHA512_LOAD_STATE

    // The whole schedule of the first pair.
    __m256i x0, x1, x2, x3, x4, x5, x6, x7;
    __m256i xs[8];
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
            xs[0] = x0;
            xs[1] = x1;
            xs[2] = x2;
            xs[3] = x3;
            xs[4] = x4;
            xs[5] = x5;
            xs[6] = x6;
            xs[7] = x7;
        }
        for (int block = 0; block < 2; ++block) {
            const std::uint64_t* wend = current + 2 * block + 2 * 80;
            {
                // The registers of the assembly's operands, fixed, so that
                // its encoding stays the measured one whatever GCC allocates
                // around it. They are filled right before it and read right
                // after: any call in between (a sanitizer's, say) may
                // clobber them, as it may any register it need not keep.
                register std::uint64_t ra asm("rax") = a;
                register std::uint64_t rb asm("r10") = b;
                register std::uint64_t rc asm("r9") = c;
                register std::uint64_t rd asm("r8") = d;
                register std::uint64_t re asm("rdi") = e;
                register std::uint64_t rf asm("rsi") = f;
                register std::uint64_t rg asm("r12") = g;
                register std::uint64_t rh asm("rdx") = h;
                register std::uint64_t rbcA asm("r11") = bcA;
                register std::uint64_t rbcB asm("rcx") = bcB;
                register const std::uint64_t* w asm("r13") = current + 2 * block;
                register std::uint64_t* q asm("rbx") = next + 32 + 64 * block;
                register std::uint64_t t0 asm("r14");
                register std::uint64_t t1 asm("r15");
                __asm__(CORVA_ROUNDS80
                        : [a] "+r"(ra), [b] "+r"(rb), [c] "+r"(rc), [d] "+r"(rd), [e] "+r"(re), [f] "+r"(rf),
                        [g] "+r"(rg), [h] "+r"(rh), [bcA] "+r"(rbcA), [bcB] "+r"(rbcB), [w] "+r"(w), [q] "+r"(q),
                        [t0] "=&r"(t0), [t1] "=&r"(t1), [xs] "+m"(xs)
                        : [wend] "m"(wend), [rot8] "m"(kRotate8)
                        : "cc", "memory", "xmm0", "xmm1", "xmm2", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13",
                        "xmm14", "xmm15");
                a = ra;
                b = rb;
                c = rc;
                d = rd;
                e = re;
                f = rf;
                g = rg;
                h = rh;
                bcA = rbcA;
                bcB = rbcB;
            }
            CORVA_SHA512_ADD_STATE
            if (--blocks == 0) {
                return;
            }
        }
        data += 256;
        std::swap(current, next);
    }
}

#undef CORVA_NO_ASAN_STACK
#undef CORVA_LOAD_PAIR
#undef CORVA_KEEP_ROLLED
#undef CORVA_ROUNDS80
#undef CORVA_GROUP
#undef CORVA_WK_TEXT
#undef CORVA_LOAD
#undef CORVA_SCHEDULE
#undef CORVA_WK
#undef CORVA_REG_x0
#undef CORVA_REG_x1
#undef CORVA_REG_x2
#undef CORVA_REG_x3
#undef CORVA_REG_x4
#undef CORVA_REG_x5
#undef CORVA_REG_x6
#undef CORVA_REG_x7

} // namespace corva::hash
