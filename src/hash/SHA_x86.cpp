// SHA-1 and SHA-256 block functions on the x86 SHA extensions.
//
// This file alone is compiled with -msha -msse4.1 -mssse3, and its functions
// run only after UsableCpuFeatures() reported all three. It therefore
// includes no header with inline functions or templates: an out-of-line copy
// emitted here could be picked by the linker for the whole program and then
// execute new instructions on a processor without them.
#include "SHAConstants.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// Also declared in SHA.h, left out here for the templates it includes.
void SHA1CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA256CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);

namespace {

// Unaligned 16-byte load; memcpy keeps the byte pointer uncast and becomes a
// single movdqu.
__m128i Load128(const std::uint8_t* p)
{
    __m128i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

__m128i Load128(const std::uint32_t* p)
{
    __m128i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

void Store128(std::uint32_t* p, __m128i v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// ---- SHA-1 ----------------------------------------------------------------
//
// The instructions keep A..D in one register with A in the top lane, and the
// message words of four rounds with the first word in the top lane. E only
// enters the first of each four rounds: sha1nexte adds it, derived from the
// A of four rounds earlier, to the top message word.

// Reverses all sixteen bytes: big-endian words, first word in the top lane.
inline __m128i SHA1LoadMessage(const std::uint8_t* p, __m128i reverse)
{
    return _mm_shuffle_epi8(Load128(p), reverse);
}

// W[t..t+3] from the four previous groups w0 (oldest) .. w3 (newest).
inline __m128i SHA1Schedule(__m128i w0, __m128i w1, __m128i w2, __m128i w3)
{
    return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3);
}

} // namespace

void SHA1CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i abcd = _mm_shuffle_epi32(Load128(state), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; blocks != 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e;
        __m128i prev; // A..D at the start of the previous four rounds

        __m128i w0 = SHA1LoadMessage(data, reverse);
        __m128i w1 = SHA1LoadMessage(data + 16, reverse);
        __m128i w2 = SHA1LoadMessage(data + 32, reverse);
        __m128i w3 = SHA1LoadMessage(data + 48, reverse);

        // Rounds 0-15: the message as loaded.
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, w0), 0);
        __m128i next = _mm_sha1nexte_epu32(prev, w1);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, next, 0);
        next = _mm_sha1nexte_epu32(prev, w2);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, next, 0);
        next = _mm_sha1nexte_epu32(prev, w3);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, next, 0);

        // Rounds 16-79: each group of four extends the schedule into the
        // register that held the words sixteen rounds back. The function
        // selector changes every twenty rounds.
#define CORVA_SHA1_GROUP(wNew, wa, wb, wc, f)                                                                          \
    wNew = SHA1Schedule(wNew, wa, wb, wc);                                                                             \
    next = _mm_sha1nexte_epu32(prev, wNew);                                                                            \
    prev = abcd;                                                                                                       \
    abcd = _mm_sha1rnds4_epu32(abcd, next, f);

        CORVA_SHA1_GROUP(w0, w1, w2, w3, 0) // 16-19
        CORVA_SHA1_GROUP(w1, w2, w3, w0, 1) // 20-23
        CORVA_SHA1_GROUP(w2, w3, w0, w1, 1)
        CORVA_SHA1_GROUP(w3, w0, w1, w2, 1)
        CORVA_SHA1_GROUP(w0, w1, w2, w3, 1)
        CORVA_SHA1_GROUP(w1, w2, w3, w0, 1) // 36-39
        CORVA_SHA1_GROUP(w2, w3, w0, w1, 2) // 40-43
        CORVA_SHA1_GROUP(w3, w0, w1, w2, 2)
        CORVA_SHA1_GROUP(w0, w1, w2, w3, 2)
        CORVA_SHA1_GROUP(w1, w2, w3, w0, 2)
        CORVA_SHA1_GROUP(w2, w3, w0, w1, 2) // 56-59
        CORVA_SHA1_GROUP(w3, w0, w1, w2, 3) // 60-63
        CORVA_SHA1_GROUP(w0, w1, w2, w3, 3)
        CORVA_SHA1_GROUP(w1, w2, w3, w0, 3)
        CORVA_SHA1_GROUP(w2, w3, w0, w1, 3)
        CORVA_SHA1_GROUP(w3, w0, w1, w2, 3) // 76-79

#undef CORVA_SHA1_GROUP

        // The final E is the rotated A from four rounds back; sha1nexte adds
        // it to the saved E in the top lane and keeps the zero lanes.
        e = _mm_sha1nexte_epu32(prev, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    Store128(state, _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

// ---- SHA-256 --------------------------------------------------------------
//
// sha256rnds2 runs two rounds on the state split as {A,B,E,F} and {C,D,G,H}
// (first letter in the top lane) and takes W+K of those two rounds in the low
// two lanes of its third operand. Its result is the new {A,B,E,F}; the new
// {C,D,G,H} is the old {A,B,E,F}, so two calls with the registers swapped
// make four rounds.

namespace {

// Four rounds with the message words w (first word in the low lane).
inline void SHA256Rounds4(__m128i& abef, __m128i& cdgh, __m128i w, const std::uint32_t* k)
{
    const __m128i wk = _mm_add_epi32(w, Load128(k));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

// W[t..t+3] from the four previous groups w0 (oldest) .. w3 (newest):
// msg1 adds sigma0 of the following word to W[t-16..], the middle term
// W[t-7..t-4] straddles w2 and w3, and msg2 adds sigma1 of W[t-2], W[t-1]
// and of the two words it has just produced.
inline __m128i SHA256Schedule(__m128i w0, __m128i w1, __m128i w2, __m128i w3)
{
    const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
    return _mm_sha256msg2_epu32(partial, w3);
}

} // namespace

void SHA256CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks)
{
    // Byte order reversed inside each word; lanes stay in memory order.
    const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);

    // {a,b,c,d},{e,f,g,h} in memory order -> {A,B,E,F},{C,D,G,H} top lane first.
    const __m128i badc = _mm_shuffle_epi32(Load128(state), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(Load128(state + 4), 0x1B);
    __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);

    for (; blocks != 0; --blocks, data += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;

        __m128i w0 = _mm_shuffle_epi8(Load128(data), swap);
        __m128i w1 = _mm_shuffle_epi8(Load128(data + 16), swap);
        __m128i w2 = _mm_shuffle_epi8(Load128(data + 32), swap);
        __m128i w3 = _mm_shuffle_epi8(Load128(data + 48), swap);

        SHA256Rounds4(abef, cdgh, w0, kSHA256Rounds);
        SHA256Rounds4(abef, cdgh, w1, kSHA256Rounds + 4);
        SHA256Rounds4(abef, cdgh, w2, kSHA256Rounds + 8);
        SHA256Rounds4(abef, cdgh, w3, kSHA256Rounds + 12);
        for (int i = 16; i < 64; i += 16) {
            w0 = SHA256Schedule(w0, w1, w2, w3);
            SHA256Rounds4(abef, cdgh, w0, kSHA256Rounds + i);
            w1 = SHA256Schedule(w1, w2, w3, w0);
            SHA256Rounds4(abef, cdgh, w1, kSHA256Rounds + i + 4);
            w2 = SHA256Schedule(w2, w3, w0, w1);
            SHA256Rounds4(abef, cdgh, w2, kSHA256Rounds + i + 8);
            w3 = SHA256Schedule(w3, w0, w1, w2);
            SHA256Rounds4(abef, cdgh, w3, kSHA256Rounds + i + 12);
        }

        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    // Back to memory order.
    const __m128i abef2 = _mm_shuffle_epi32(abef, 0x1B); // {a,b,e,f} low lane first
    const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1); // {g,h,c,d}
    Store128(state, _mm_blend_epi16(abef2, ghcd, 0xF0));
    Store128(state + 4, _mm_alignr_epi8(ghcd, abef2, 8));
}

} // namespace corva::hash
