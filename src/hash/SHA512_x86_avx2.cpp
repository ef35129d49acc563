// SHA-384/SHA-512 block function for processors with AVX2 and BMI2.
//
// This file alone is compiled with -mavx2 -mbmi2, and its function runs only
// after UsableCpuFeatures() reported both.
#include "CpuFeatures.h"

#include <immintrin.h>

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

} // namespace
} // namespace corva::hash

#define CORVA_SHA512_FUNCTION SHA512CompressAvx2
#include "SHA512Blocks.h"
