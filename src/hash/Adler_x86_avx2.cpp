// Adler-32 on AVX2, 64 bytes per step.
//
// This file alone is compiled with -mavx2, and its function runs only after
// UsableCpuFeatures() reported AVX2.
#include "AdlerSteps.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// Also declared in Adler.h, left out here for the templates it includes.
std::uint32_t Adler32UpdateAvx2(std::uint32_t adler, const std::uint8_t* data, std::size_t length);

namespace {

// A byte p bytes before the end of a block adds p times itself to s2 (besides
// the block length times s1). In a 64-byte step, byte i of either 32-byte half
// weighs 32 - i, plus 32 in the first half, plus 64 for every later step. The
// 32 - i part is a dot product: vpmaddubsw gives each pair of neighbours at
// most 255 (32 + 31) = 16,065, so the pairs of both halves still add up
// exactly in a signed 16-bit lane (32,130), and vpmaddwd widens them into
// 32-bit lanes. The rest comes from adding the byte sums (vpsadbw, 64-bit
// lanes that cannot overflow) to accumulators once per step. A 32-bit lane
// covers four bytes of each half and gains at most 2 x 255 (32 + 31 + 30 + 29)
// = 62,220 per step, which allows floor((2^32 - 1) / 62,220) = 69,028 steps.
constexpr std::size_t kMaxSteps = 69028;

alignas(32) constexpr std::int8_t kWeights[32] = {32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

struct TBlockSums {
    __m256i Sums; // all bytes so far
    __m256i Later64; // Sums, once per step
    __m256i FirstHalf; // sums of first halves
    __m256i Dot;
};

__attribute__((always_inline)) inline void Step(TBlockSums& b, const std::uint8_t* data, __m256i weights, bool prefetch)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    // One register per vector: otherwise GCC 12 loads each once per use.
    __asm__("" : "+x"(x), "+x"(y));
    if (prefetch) {
        _mm_prefetch(reinterpret_cast<const char*>(data + kPrefetchDistance), _MM_HINT_T0);
    }
    const __m256i sumX = _mm256_sad_epu8(x, zero);
    b.Later64 = _mm256_add_epi64(b.Later64, b.Sums);
    b.FirstHalf = _mm256_add_epi64(b.FirstHalf, sumX);
    b.Sums = _mm256_add_epi64(b.Sums, _mm256_add_epi64(sumX, _mm256_sad_epu8(y, zero)));
    const __m256i pairs = _mm256_add_epi16(_mm256_maddubs_epi16(x, weights), _mm256_maddubs_epi16(y, weights));
    b.Dot = _mm256_add_epi32(b.Dot, _mm256_madd_epi16(pairs, ones));
}

std::uint64_t SumLanes64(__m256i v)
{
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(s));
}

// 32-bit lanes widened to 64-bit pairs.
__m256i WidenPairs(__m256i v)
{
    return _mm256_add_epi64(_mm256_and_si256(v, _mm256_set1_epi64x(0xFFFFFFFF)), _mm256_srli_epi64(v, 32));
}

} // namespace

std::uint32_t Adler32UpdateAvx2(std::uint32_t adler, const std::uint8_t* data, std::size_t length)
{
    // An empty update leaves even an unreduced value as it is, like the
    // portable code.
    if (length == 0) {
        return adler;
    }
    std::uint64_t s1 = adler & 0xFFFFU;
    std::uint64_t s2 = adler >> 16;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWeights));
    const bool streaming = length >= kStreamingLength;

    while (length >= 64) {
        const std::size_t steps = length / 64 < kMaxSteps ? length / 64 : kMaxSteps;
        TBlockSums b{zero, zero, zero, zero};
        data = RunSteps<64>(
            data, steps, streaming, [&](const std::uint8_t* p, bool prefetch) __attribute__((always_inline)) {
                Step(b, p, weights, prefetch);
            });
        const __m256i weighted = _mm256_add_epi64(
            _mm256_add_epi64(_mm256_slli_epi64(b.Later64, 6), _mm256_slli_epi64(b.FirstHalf, 5)), WidenPairs(b.Dot));
        const std::uint64_t n = 64 * static_cast<std::uint64_t>(steps);
        s2 += n * s1 + SumLanes64(weighted);
        s1 += SumLanes64(b.Sums);
        s1 %= kBase;
        s2 %= kBase;
        length -= 64 * steps;
    }
    // The weights are exactly those of a 32-byte piece.
    if (length >= 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        s2 += 32 * s1 + SumLanes64(WidenPairs(_mm256_madd_epi16(_mm256_maddubs_epi16(x, weights), ones)));
        s1 += SumLanes64(_mm256_sad_epu8(x, zero));
        data += 32;
        length -= 32;
    }
    for (; length > 0; --length) {
        s1 += *data++;
        s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
    return static_cast<std::uint32_t>((s2 << 16) | s1);
}

} // namespace corva::hash
