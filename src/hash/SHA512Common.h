// The scalar rounds' helpers and the block loads of the SHA-384/SHA-512
// block functions on AVX2 (SHA512_x86_avx2.cpp, and SHA512Blocks.h for the
// AVX-512 file). Internal linkage: each file compiles its own copy with its
// own flags.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// Also declared in SHA.h, left out here for the templates it includes.
extern const std::uint64_t kSHA512Rounds[80];
void SHA512CompressAvx2(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA512CompressAvx512(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);

namespace {

// Constant counts, so that -mbmi2 turns every rotation into one rorx, which
// leaves its source intact and saves the register copies of ror.
template <unsigned N> inline std::uint64_t Rotr(std::uint64_t x)
{
    return (x >> N) | (x << (64 - N));
}

// The three rotations are independent, which keeps the latency of the big
// sigmas at one rotation and two xors.
inline std::uint64_t BigSigma0(std::uint64_t a)
{
    return Rotr<28>(a) ^ Rotr<34>(a) ^ Rotr<39>(a);
}

inline std::uint64_t BigSigma1(std::uint64_t e)
{
    return Rotr<14>(e) ^ Rotr<18>(e) ^ Rotr<41>(e);
}

__m128i Load128(const void* p)
{
    __m128i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Words t, t+1 of the first block in the low lane and of the second in the
// high lane, byte order reversed within each word.
inline __m256i LoadWords(const std::uint8_t* first, const std::uint8_t* second, __m256i swap)
{
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(first)), Load128(second), 1);
    return _mm256_shuffle_epi8(both, swap);
}

} // namespace
} // namespace corva::hash

// The working words a..h from state, and the b ^ c that the rounds carry
// from one to the next in bcA and bcB, starting in bcA.
#define CORVA_SHA512_LOAD_STATE                                                                                        \
    std::uint64_t a = state[0];                                                                                        \
    std::uint64_t b = state[1];                                                                                        \
    std::uint64_t c = state[2];                                                                                        \
    std::uint64_t d = state[3];                                                                                        \
    std::uint64_t e = state[4];                                                                                        \
    std::uint64_t f = state[5];                                                                                        \
    std::uint64_t g = state[6];                                                                                        \
    std::uint64_t h = state[7];                                                                                        \
    std::uint64_t bcA = b ^ c;                                                                                         \
    std::uint64_t bcB = 0;

// A block's end: its words added into state, which the next block starts from.
#define CORVA_SHA512_ADD_STATE                                                                                         \
    a = state[0] += a;                                                                                                 \
    b = state[1] += b;                                                                                                 \
    c = state[2] += c;                                                                                                 \
    d = state[3] += d;                                                                                                 \
    e = state[4] += e;                                                                                                 \
    f = state[5] += f;                                                                                                 \
    g = state[6] += g;                                                                                                 \
    h = state[7] += h;                                                                                                 \
    bcA = b ^ c;
