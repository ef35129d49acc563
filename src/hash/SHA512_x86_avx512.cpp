// SHA-384/SHA-512 block function for processors with AVX-512F/VL, AVX2,
// BMI1 and BMI2.
//
// The rounds and schedule of SHA512Blocks.h (the AVX2 file spreads its
// schedule differently); the schedule's small sigmas take two rotations and
// one three-way xor here instead of nine shifts, shuffles and xors. The
// rounds are the bottleneck, but the fewer vector
// instructions leave them more of the processor, which counts most when
// another thread shares the core.
//
// This file alone is compiled with those flags, and its function runs only
// after UsableCpuFeatures() reported all of them.
#include "SHA512Common.h"

#include <immintrin.h>

namespace corva::hash {
namespace {

// sigma0 = ror 1 ^ ror 8 ^ shr 7.
inline __m256i SmallSigma0(__m256i x)
{
    return _mm256_ternarylogic_epi64(_mm256_ror_epi64(x, 1), _mm256_ror_epi64(x, 8), _mm256_srli_epi64(x, 7), 0x96);
}

// sigma1 = ror 19 ^ ror 61 ^ shr 6.
inline __m256i SmallSigma1(__m256i x)
{
    return _mm256_ternarylogic_epi64(_mm256_ror_epi64(x, 19), _mm256_ror_epi64(x, 61), _mm256_srli_epi64(x, 6), 0x96);
}

} // namespace
} // namespace corva::hash

#define CORVA_SHA512_FUNCTION SHA512CompressAvx512
#include "SHA512Blocks.h"
