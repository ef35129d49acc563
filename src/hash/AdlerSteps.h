// What the Adler-32 vector paths (Adler_x86_avx2.cpp, Adler_x86_avx512.cpp)
// share: the modulus, how far ahead they prefetch and the loop over their
// steps. Everything here has internal linkage, so each of those files
// compiles its own copy with its own instruction-set flags and no copy can
// stand in for another after linking.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {
namespace {

constexpr std::uint64_t kBase = 65521;

// Prefetching this far ahead keeps a stream from L3 or memory flowing (the
// hardware prefetcher alone falls behind); over the last stretch of a block
// it would only fetch what may not be needed, so those steps go without.
constexpr std::size_t kPrefetchDistance = 8192;

// A long call streams from L3 or memory, and there the line prefetches above
// keep up only if each 4 KiB page is touched well before they reach it: one
// prefetch per page, four pages ahead, made a 256 MiB stream half again as
// fast on the AVX-512 path (presumably the page walk starts early). Data in
// L2 runs 2% slower with it, so calls shorter than L2 (the hasher's reads
// among them) go without.
constexpr std::size_t kPageAhead = 4 * 4096;
constexpr std::size_t kStreamingLength = std::size_t{1} << 20;

// With TouchPages, the prefetch into a page ahead may land up to a few pages
// past the end of the data: a prefetch never faults.
template <std::size_t StepBytes, bool Prefetch, bool TouchPages, typename TStep>
__attribute__((always_inline)) inline const std::uint8_t* Steps(
    const std::uint8_t* data, std::size_t steps, const TStep& step)
{
    constexpr int kStepsPerPage = 4096 / StepBytes;
    if constexpr (TouchPages) {
        for (; steps >= kStepsPerPage; steps -= kStepsPerPage) {
            _mm_prefetch(reinterpret_cast<const char*>(data + kPageAhead), _MM_HINT_T0);
            for (int k = 0; k < kStepsPerPage; ++k, data += StepBytes) {
                step(data, Prefetch);
            }
        }
    }
    for (; steps > 0; --steps, data += StepBytes) {
        step(data, Prefetch);
    }
    return data;
}

// step(data, prefetch) over `steps` consecutive steps of StepBytes bytes,
// all but the last stretch's asking for the line kPrefetchDistance ahead.
// streaming: the call is long enough to touch the pages ahead as well.
template <std::size_t StepBytes, typename TStep>
__attribute__((always_inline)) inline const std::uint8_t* RunSteps(
    const std::uint8_t* data, std::size_t steps, bool streaming, const TStep& step)
{
    constexpr std::size_t kLastStretch = kPrefetchDistance / StepBytes;
    const std::size_t unprefetched = steps < kLastStretch ? steps : kLastStretch;
    data = streaming ? Steps<StepBytes, true, true>(data, steps - unprefetched, step)
                     : Steps<StepBytes, true, false>(data, steps - unprefetched, step);
    return Steps<StepBytes, false, false>(data, unprefetched, step);
}

} // namespace
} // namespace corva::hash
