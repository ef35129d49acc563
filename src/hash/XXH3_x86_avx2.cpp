// XXH3's stripes with the accumulators in two 256-bit registers.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

void XXH3AccumulateAvx2(
    std::uint64_t acc[8], const std::uint8_t* data, const std::uint8_t* secret, std::size_t stripes);

void XXH3AccumulateAvx2(std::uint64_t acc[8], const std::uint8_t* data, const std::uint8_t* secret, std::size_t stripes)
{
    __m256i sum[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + 4))};
    for (std::size_t s = 0; s < stripes; ++s) {
        for (int half = 0; half < 2; ++half) {
            const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 64 * s + 32 * half));
            const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(secret + 8 * s + 32 * half));
            const __m256i keyed = _mm256_xor_si256(value, key);
            // Low half of each keyed word times its high half.
            const __m256i product = _mm256_mul_epu32(keyed, _mm256_srli_epi64(keyed, 32));
            // Each word also goes to its neighbour's accumulator.
            const __m256i swapped = _mm256_shuffle_epi32(value, _MM_SHUFFLE(1, 0, 3, 2));
            sum[half] = _mm256_add_epi64(sum[half], _mm256_add_epi64(product, swapped));
        }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc), sum[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + 4), sum[1]);
}

} // namespace corva::hash
