// The SHA-384/SHA-512 block function with the message schedule in vectors,
// for SHA512_x86_avx512.cpp, which includes it after defining SmallSigma0/1
// (four words at once) and CORVA_SHA512_FUNCTION (the block function's name).
// Its helpers have internal linkage, so no copy compiled with other flags
// can stand in for them after linking. (SHA512_x86_avx2.cpp has a version
// of its own, which spreads the schedule over all the rounds; that way has
// not been measured on a processor with AVX-512.)
//
// The rounds are a long dependency chain that leaves the vector units idle,
// so the schedule of two blocks, one per 128-bit lane, is computed in vectors
// between the rounds and stored as W+K, which the rounds then add from memory.
#pragma once

#include "SHA512Common.h"

#include <immintrin.h>

namespace corva::hash {
namespace {

// Round constants t, t+1 in both lanes.
inline __m256i RoundConstants(const std::uint64_t* k, int t)
{
    return _mm256_broadcastsi128_si256(Load128(k + t));
}

// The store is opaque to the compiler, so the rounds load W+K back from the
// stack. Otherwise it forwards the words out of the vectors one extract at a
// time, which costs more than the loads and a register to address them.
inline void StoreWk(std::uint64_t* wk, const std::uint64_t* k, int t, __m256i w)
{
    const __m256i sum = _mm256_add_epi64(w, RoundConstants(k, t));
    __asm__("vmovdqa %1, %0" : "=m"(*reinterpret_cast<__m256i*>(wk + 2 * t)) : "x"(sum));
}

} // namespace

// W+K of words t, t+1 sits at wk[2t], wk[2t+1] for the first block and at
// wk[2t+2], wk[2t+3] for the second.
#define CORVA_WK(t) (2 * ((t) & ~1) + ((t)&1))

// x0 holds W[t-16], W[t-15] and becomes W[t], W[t+1]; both new words depend
// only on older ones (sigma1 reaches back two words), so a 2-word step needs
// no fix-up. alignr works per lane, which keeps the blocks apart.
#define CORVA_SCHEDULE(x0, x1, x4, x5, x7, kBase, wkBase, t)                                                           \
    x0 = _mm256_add_epi64(_mm256_add_epi64(x0, SmallSigma0(_mm256_alignr_epi8(x1, x0, 8))),                            \
        _mm256_add_epi64(_mm256_alignr_epi8(x5, x4, 8), SmallSigma1(x7)));                                             \
    StoreWk(wkBase, kBase, t, x0);

// One round; the roles of a..h rotate between calls instead of the values
// moving. The rounds are bound by the count of scalar operations, not by
// their chain, so each operation counts: Maj(a, b, c) is b ^ ((a ^ b) & (b ^ c)),
// and a ^ b is the next round's b ^ c, so bc carries it from round to round
// (ab receives it) and Maj costs three operations instead of five. With
// T1 = h + Sigma1(e) + Ch(e, f, g) + W+K, the new e is d + T1 and the new a
// is T1 + Maj + Sigma0(a); h is summed into T1 in place. The empty asm keeps
// W+K and Ch added before Sigma1, so that e's chain holds Sigma1 and two
// additions, and Maj before Sigma0 for a's chain.
#define CORVA_ROUND(a, b, c, d, e, f, g, h, wkValue, bc, ab)                                                           \
    {                                                                                                                  \
        (h) += (wkValue);                                                                                              \
        (h) += (g) ^ ((e) & ((f) ^ (g)));                                                                              \
        __asm__("" : "+r"(h));                                                                                         \
        (h) += BigSigma1(e);                                                                                           \
        (d) += (h);                                                                                                    \
        (ab) = (a) ^ (b);                                                                                              \
        (bc) = ((bc) & (ab)) ^ (b);                                                                                    \
        (h) += (bc);                                                                                                   \
        __asm__("" : "+r"(h));                                                                                         \
        (h) += BigSigma0(a);                                                                                           \
    }

// bcA holds b ^ c at every even round, bcB at every odd one.
#define CORVA_ROUNDS2(a, b, c, d, e, f, g, h, w, t)                                                                    \
    CORVA_ROUND(a, b, c, d, e, f, g, h, (w)[CORVA_WK(t)], bcA, bcB)                                                    \
    CORVA_ROUND(h, a, b, c, d, e, f, g, (w)[CORVA_WK((t) + 1)], bcB, bcA)

#define CORVA_ROUNDS8(w, t)                                                                                            \
    CORVA_ROUNDS2(a, b, c, d, e, f, g, h, w, (t))                                                                      \
    CORVA_ROUNDS2(g, h, a, b, c, d, e, f, w, (t) + 2)                                                                  \
    CORVA_ROUNDS2(e, f, g, h, a, b, c, d, w, (t) + 4)                                                                  \
    CORVA_ROUNDS2(c, d, e, f, g, h, a, b, w, (t) + 6)

// Sixteen rounds of one block from w next to the schedule of sixteen words
// whose constants start at kBase and whose W+K go to wkBase.
#define CORVA_ROUNDS16_SCHEDULE(w, kBase, wkBase)                                                                      \
    CORVA_ROUNDS2(a, b, c, d, e, f, g, h, w, 0)                                                                        \
    CORVA_SCHEDULE(x0, x1, x4, x5, x7, kBase, wkBase, 0)                                                               \
    CORVA_ROUNDS2(g, h, a, b, c, d, e, f, w, 2)                                                                        \
    CORVA_SCHEDULE(x1, x2, x5, x6, x0, kBase, wkBase, 2)                                                               \
    CORVA_ROUNDS2(e, f, g, h, a, b, c, d, w, 4)                                                                        \
    CORVA_SCHEDULE(x2, x3, x6, x7, x1, kBase, wkBase, 4)                                                               \
    CORVA_ROUNDS2(c, d, e, f, g, h, a, b, w, 6)                                                                        \
    CORVA_SCHEDULE(x3, x4, x7, x0, x2, kBase, wkBase, 6)                                                               \
    CORVA_ROUNDS2(a, b, c, d, e, f, g, h, w, 8)                                                                        \
    CORVA_SCHEDULE(x4, x5, x0, x1, x3, kBase, wkBase, 8)                                                               \
    CORVA_ROUNDS2(g, h, a, b, c, d, e, f, w, 10)                                                                       \
    CORVA_SCHEDULE(x5, x6, x1, x2, x4, kBase, wkBase, 10)                                                              \
    CORVA_ROUNDS2(e, f, g, h, a, b, c, d, w, 12)                                                                       \
    CORVA_SCHEDULE(x6, x7, x2, x3, x5, kBase, wkBase, 12)                                                              \
    CORVA_ROUNDS2(c, d, e, f, g, h, a, b, w, 14)                                                                       \
    CORVA_SCHEDULE(x7, x0, x3, x4, x6, kBase, wkBase, 14)

// An opaque loop counter: unrolled, the loops would outgrow the processor's
// cache of decoded instructions, and the rounds would wait for the decoders.
#define CORVA_KEEP_ROLLED(i) __asm__("" : "+r"(i))

#define CORVA_LOAD(x, i)                                                                                               \
    x = LoadWords(next + 16 * (i), nextSecond + 16 * (i), swap);                                                       \
    StoreWk(wk, k, 2 * (i), x);

// Rounds 0..15 of one block next to loading words 0..15 of the next pair.
#define CORVA_ROUNDS16_LOAD(w)                                                                                         \
    CORVA_ROUNDS2(a, b, c, d, e, f, g, h, w, 0)                                                                        \
    CORVA_LOAD(x0, 0)                                                                                                  \
    CORVA_ROUNDS2(g, h, a, b, c, d, e, f, w, 2)                                                                        \
    CORVA_LOAD(x1, 1)                                                                                                  \
    CORVA_ROUNDS2(e, f, g, h, a, b, c, d, w, 4)                                                                        \
    CORVA_LOAD(x2, 2)                                                                                                  \
    CORVA_ROUNDS2(c, d, e, f, g, h, a, b, w, 6)                                                                        \
    CORVA_LOAD(x3, 3)                                                                                                  \
    CORVA_ROUNDS2(a, b, c, d, e, f, g, h, w, 8)                                                                        \
    CORVA_LOAD(x4, 4)                                                                                                  \
    CORVA_ROUNDS2(g, h, a, b, c, d, e, f, w, 10)                                                                       \
    CORVA_LOAD(x5, 5)                                                                                                  \
    CORVA_ROUNDS2(e, f, g, h, a, b, c, d, w, 12)                                                                       \
    CORVA_LOAD(x6, 6)                                                                                                  \
    CORVA_ROUNDS2(c, d, e, f, g, h, a, b, w, 14)                                                                       \
    CORVA_LOAD(x7, 7)

// The schedule work is spread over both blocks of a pair, so that neither
// block's rounds carry all of it: the first block's early rounds finish the
// pair's schedule (words 48-79), the second block's early rounds start the
// next pair's (words 0-47). Each W+K slot holds the words 2j, 2j+1 of both
// blocks; the next pair overwrites slot j only after the second block's
// rounds 2j and 2j+1 have read it.
//
// The speed of the body depends on where it starts within a 64-byte line:
// one of the four 16-byte placements ran 25% slower. Aligning the function
// fixes the placement at a fast one.
__attribute__((aligned(64))) void CORVA_SHA512_FUNCTION(
    std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    if (blocks == 0) {
        return;
    }
    // Reverses the bytes of each word.
    const __m256i swap = _mm256_setr_epi8(
        7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    alignas(32) std::uint64_t wk[2 * 80];
    const std::uint64_t* wk2 = wk + 2;

    CORVA_SHA512_LOAD_STATE

    // Words 0-47 of the first pair; a lone last block fills both lanes, so
    // no byte past it is read.
    __m256i x0, x1, x2, x3, x4, x5, x6, x7;
    {
        const std::uint8_t* next = data;
        const std::uint8_t* nextSecond = blocks >= 2 ? data + 128 : data;
        const std::uint64_t* k = kSHA512Rounds;
        CORVA_LOAD(x0, 0)
        CORVA_LOAD(x1, 1)
        CORVA_LOAD(x2, 2)
        CORVA_LOAD(x3, 3)
        CORVA_LOAD(x4, 4)
        CORVA_LOAD(x5, 5)
        CORVA_LOAD(x6, 6)
        CORVA_LOAD(x7, 7)
        for (int s = 16; s < 48; s += 16) {
            CORVA_SCHEDULE(x0, x1, x4, x5, x7, k, wk, s)
            CORVA_SCHEDULE(x1, x2, x5, x6, x0, k, wk, s + 2)
            CORVA_SCHEDULE(x2, x3, x6, x7, x1, k, wk, s + 4)
            CORVA_SCHEDULE(x3, x4, x7, x0, x2, k, wk, s + 6)
            CORVA_SCHEDULE(x4, x5, x0, x1, x3, k, wk, s + 8)
            CORVA_SCHEDULE(x5, x6, x1, x2, x4, k, wk, s + 10)
            CORVA_SCHEDULE(x6, x7, x2, x3, x5, k, wk, s + 12)
            CORVA_SCHEDULE(x7, x0, x3, x4, x6, k, wk, s + 14)
        }
    }

    for (;;) {
        // Fetched afresh for each pair: left visible, all forty constant
        // vectors are hoisted out of the loop and then spilled.
        const std::uint64_t* k = kSHA512Rounds;
        __asm__("" : "+r"(k));
        const bool pair = blocks >= 2;

        // Only the chunks that carry the schedule run as loops: rolled as
        // well, the plain rounds measured slower than unrolled.
        const std::uint64_t* w = wk;
        for (int s = 48; s < 80; s += 16, w += 32) {
            CORVA_KEEP_ROLLED(s);
            CORVA_ROUNDS16_SCHEDULE(w, k + s, wk + 2 * s)
        }
        CORVA_ROUNDS8(w, 0)
        CORVA_ROUNDS8(w, 8)
        CORVA_ROUNDS8(w, 16)
        CORVA_ROUNDS8(w, 24)
        CORVA_ROUNDS8(w, 32)
        CORVA_ROUNDS8(w, 40)
        CORVA_SHA512_ADD_STATE

        if (!pair) {
            break;
        }
        data += 256;
        blocks -= 2;
        // After the last pair the same code reschedules that pair's first
        // block and drops the result, which keeps one copy of the rounds.
        const std::uint8_t* next = blocks != 0 ? data : data - 256;
        const std::uint8_t* nextSecond = blocks >= 2 ? next + 128 : next;

        CORVA_ROUNDS16_LOAD(wk2)
        w = wk2 + 32;
        for (int s = 16; s < 48; s += 16, w += 32) {
            CORVA_KEEP_ROLLED(s);
            CORVA_ROUNDS16_SCHEDULE(w, k + s, wk + 2 * s)
        }
        CORVA_ROUNDS8(w, 0)
        CORVA_ROUNDS8(w, 8)
        CORVA_ROUNDS8(w, 16)
        CORVA_ROUNDS8(w, 24)
        CORVA_SHA512_ADD_STATE

        if (blocks == 0) {
            break;
        }
    }
}

#undef CORVA_ROUNDS16_LOAD
#undef CORVA_LOAD
#undef CORVA_KEEP_ROLLED
#undef CORVA_ROUNDS16_SCHEDULE
#undef CORVA_ROUNDS8
#undef CORVA_ROUNDS2
#undef CORVA_ROUND
#undef CORVA_SCHEDULE
#undef CORVA_WK
#undef CORVA_SHA512_FUNCTION

} // namespace corva::hash
