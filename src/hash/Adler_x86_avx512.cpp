// Adler-32 on AVX-512 with VNNI, 256 bytes per step.
//
// This file alone is compiled with -mavx2 -mavx512f -mavx512bw -mavx512vl
// -mavx512vnni, and its function runs only after UsableCpuFeatures() reported
// all of them.
#include "AdlerSteps.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// Also declared in Adler.h, left out here for the templates it includes.
std::uint32_t Adler32UpdateAvx512Vnni(std::uint32_t adler, const std::uint8_t* data, std::size_t length);

namespace {

// A byte p bytes before the end of a block adds p times itself to s2 (besides
// the block length times s1). Split a 256-byte step into two 128-byte halves:
// byte i of a half weighs (127 - i) + 1, plus 128 when it lies in the first
// half, plus 256 for every later step. The 127 - i part is a dot product
// (vpdpbusd: unsigned data, signed weights up to 127) into 32-bit lanes; the
// 1 is the byte sum; the rest comes from adding the running byte sums to
// accumulators once per step. A last 64-byte piece weighs (63 - i) + 1 plus 64
// for every later piece, the same way.
//
// The byte sums come from vpsadbw in 64-bit lanes that cannot overflow; the
// four dot products share 32-bit lanes. A lane covers four bytes of each of
// the four 64-byte quarters of a step, weighted at most
// 255 (127 + 126 + 125 + 124) twice and 255 (63 + 62 + 61 + 60) twice:
// 381,480 per step. With 11,258 steps and three 64-byte pieces (62,730 each)
// that is 4,294,890,030, just below 2^32, so a block may hold 11,258 steps.
constexpr std::size_t kMaxSteps = 11258;

// 127 - i for bytes 0-63 and 64-127 of a half; the second row also serves
// the last 64-byte pieces.
alignas(64) constexpr std::int8_t kWeights[128] = {127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114,
    113, 112, 111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101, 100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89,
    88, 87, 86, 85, 84, 83, 82, 81, 80, 79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60,
    59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31,
    30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

// Halved with shuffles and zero-masked shifts: GCC 12 builds the casts,
// extracts and plain shifts on undefined registers and, at -O3, reports them
// as uninitialised.
std::uint64_t SumLanes64(__m512i v)
{
    const __m256i quarter
        = _mm256_add_epi64(__builtin_shufflevector(v, v, 0, 1, 2, 3), __builtin_shufflevector(v, v, 4, 5, 6, 7));
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
    s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(s));
}

// 32-bit lanes widened to 64-bit pairs.
__m512i WidenPairs(__m512i v)
{
    return _mm512_add_epi64(_mm512_and_si512(v, _mm512_set1_epi64(0xFFFFFFFF)), _mm512_maskz_srli_epi64(0xFF, v, 32));
}

__m512i ShiftLeft(__m512i v, unsigned bits)
{
    return _mm512_maskz_sll_epi64(0xFF, v, _mm_cvtsi32_si128(static_cast<int>(bits)));
}

struct TBlockSums {
    __m512i Sums; // all bytes so far
    __m512i Later256; // Sums, once per step
    __m512i FirstHalf; // sums of first halves
    __m512i Later64; // Sums, once per final 64-byte piece
    __m512i Dot[4];
};

__attribute__((always_inline)) inline void Step(
    TBlockSums& b, const std::uint8_t* data, __m512i weightsHigh, __m512i weightsLow, bool prefetch)
{
    const __m512i zero = _mm512_setzero_si512();
    __m512i d0 = _mm512_loadu_si512(data);
    __m512i d1 = _mm512_loadu_si512(data + 64);
    __m512i d2 = _mm512_loadu_si512(data + 128);
    __m512i d3 = _mm512_loadu_si512(data + 192);
    // One register per vector: otherwise GCC 12 loads each once per use.
    __asm__("" : "+v"(d0), "+v"(d1), "+v"(d2), "+v"(d3));
    if (prefetch) {
        for (std::size_t line = 0; line < 256; line += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(data + kPrefetchDistance + line), _MM_HINT_T0);
        }
    }
    const __m512i sumA = _mm512_add_epi64(_mm512_sad_epu8(d0, zero), _mm512_sad_epu8(d1, zero));
    const __m512i sumB = _mm512_add_epi64(_mm512_sad_epu8(d2, zero), _mm512_sad_epu8(d3, zero));
    b.Later256 = _mm512_add_epi64(b.Later256, b.Sums);
    b.FirstHalf = _mm512_add_epi64(b.FirstHalf, sumA);
    b.Sums = _mm512_add_epi64(b.Sums, _mm512_add_epi64(sumA, sumB));
    b.Dot[0] = _mm512_dpbusd_epi32(b.Dot[0], d0, weightsHigh);
    b.Dot[1] = _mm512_dpbusd_epi32(b.Dot[1], d1, weightsLow);
    b.Dot[2] = _mm512_dpbusd_epi32(b.Dot[2], d2, weightsHigh);
    b.Dot[3] = _mm512_dpbusd_epi32(b.Dot[3], d3, weightsLow);
}

} // namespace

std::uint32_t Adler32UpdateAvx512Vnni(std::uint32_t adler, const std::uint8_t* data, std::size_t length)
{
    // An empty update leaves even an unreduced value as it is, like the
    // portable code.
    if (length == 0) {
        return adler;
    }
    std::uint64_t s1 = adler & 0xFFFFU;
    std::uint64_t s2 = adler >> 16;
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weightsHigh = _mm512_load_si512(kWeights);
    const __m512i weightsLow = _mm512_load_si512(kWeights + 64);
    const bool streaming = length >= kStreamingLength;

    while (length >= 64) {
        const std::size_t pieces = length / 64 < 4 * kMaxSteps ? length / 64 : 4 * kMaxSteps;
        const std::size_t steps = pieces / 4;
        TBlockSums b{zero, zero, zero, zero, {zero, zero, zero, zero}};
        data = RunSteps<256>(
            data, steps, streaming, [&](const std::uint8_t* p, bool prefetch) __attribute__((always_inline)) {
                Step(b, p, weightsHigh, weightsLow, prefetch);
            });
        for (std::size_t k = pieces % 4; k > 0; --k, data += 64) {
            const __m512i d = _mm512_loadu_si512(data);
            b.Later64 = _mm512_add_epi64(b.Later64, b.Sums);
            b.Sums = _mm512_add_epi64(b.Sums, _mm512_sad_epu8(d, zero));
            b.Dot[1] = _mm512_dpbusd_epi32(b.Dot[1], d, weightsLow);
        }
        const __m512i dots
            = _mm512_add_epi32(_mm512_add_epi32(b.Dot[0], b.Dot[1]), _mm512_add_epi32(b.Dot[2], b.Dot[3]));
        const __m512i weighted = _mm512_add_epi64(_mm512_add_epi64(ShiftLeft(b.Later256, 8), ShiftLeft(b.FirstHalf, 7)),
            _mm512_add_epi64(_mm512_add_epi64(ShiftLeft(b.Later64, 6), b.Sums), WidenPairs(dots)));
        const std::uint64_t n = 64 * static_cast<std::uint64_t>(pieces);
        s2 += n * s1 + SumLanes64(weighted);
        s1 += SumLanes64(b.Sums);
        s1 %= kBase;
        s2 %= kBase;
        length -= 64 * pieces;
    }
    if (length > 0) {
        // The masked load reads no byte past the end. With the weights of a
        // 64-byte piece byte j gets 63 - j instead of r - j, so r - 63 times
        // the byte sum is added (negative terms cancel: the total is not).
        const std::uint64_t r = length;
        const __m512i d = _mm512_maskz_loadu_epi8((__mmask64{1} << r) - 1, data);
        const std::uint64_t sum = SumLanes64(_mm512_sad_epu8(d, zero));
        const std::uint64_t dot = SumLanes64(WidenPairs(_mm512_dpbusd_epi32(zero, d, weightsLow)));
        s2 += r * s1 + dot + r * sum - 63 * sum;
        s1 += sum;
        s1 %= kBase;
        s2 %= kBase;
    }
    return static_cast<std::uint32_t>((s2 << 16) | s1);
}

} // namespace corva::hash
