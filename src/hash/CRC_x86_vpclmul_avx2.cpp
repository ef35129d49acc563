// CRC-32 by carry-less multiplication on 256-bit registers (VPCLMULQDQ with
// AVX2, no AVX-512).
//
// This file alone is compiled with -mavx2 -mpclmul -mvpclmulqdq, and its
// function runs only when the processor has all of them and SSE4.1. Like the
// other folding paths it includes no header with inline code and repeats the
// declarations it needs from CRC.h.
//
// Why a path of its own: on processors that have VPCLMULQDQ but not AVX-512
// (AMD Zen 3, Intel's hybrid cores) a 256-bit carry-less multiply issues at
// the same rate as a 128-bit one, and the multiplies are what bounds the
// folding, so two blocks per instruction fold twice the bytes per cycle of the
// 128-bit path.
//
// The method is that of CRC_x86_pclmul.cpp, whose comment derives the
// constants: each 128-bit lane of a register is one block, and the multiplier
// pair for a fold distance of d bits is {x^(d+63) mod P, x^(d-1) mod P},
// bit-reversed into the upper half of each 64-bit lane.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

std::uint32_t CRC32UpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
std::uint32_t CRC32UpdateVpclmulAvx2(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

namespace {

// {x^(d+63) mod P, x^(d-1) mod P} for a fold distance of d bits.
constexpr std::uint64_t kFold1024[2] = {0x7D657A1000000000ULL, 0x7406FA9500000000ULL};
constexpr std::uint64_t kFold768[2] = {0x759FC69D00000000ULL, 0x101A233100000000ULL};
constexpr std::uint64_t kFold512[2] = {0x653D982200000000ULL, 0xCAD38E8F00000000ULL};
constexpr std::uint64_t kFold256[2] = {0x9570D49500000000ULL, 0x01B5FD1D00000000ULL};
constexpr std::uint64_t kFold128[2] = {0x65673B4600000000ULL, 0x9BA54C6F00000000ULL};
constexpr std::uint64_t kFold32[2] = {0xCCAA009E00000000ULL, 0x0000000100000000ULL};
// x^63 mod P, which folds the top 32 bits of a 96-bit remainder by 64 bits.
constexpr std::uint64_t kX63 = 0xB8BC676500000000ULL;
// {mu*x^31, P*x^31}, mu = x^64 div P, bit-reversed.
constexpr std::uint64_t kBarrett[2] = {0x00000001F7011641ULL, 0x00000001DB710641ULL};

// The multiplies fold faster than one core reads from memory, and the
// hardware prefetcher alone leaves the loop waiting on the next lines: asked
// for 4 KiB ahead, a buffer that is not in the caches hashes about a quarter
// faster. Near the end of the input the request stays within it.
constexpr std::size_t kPrefetchAhead = 4096;

void PrefetchStep(const std::uint8_t* data, std::size_t length)
{
    const std::size_t ahead = length >= kPrefetchAhead + 128 ? kPrefetchAhead : 0;
    __builtin_prefetch(data + ahead, 0, 3);
    __builtin_prefetch(data + ahead + 64, 0, 3);
}

long long Signed(std::uint64_t v)
{
    return static_cast<long long>(v);
}

__m128i Pair(const std::uint64_t (&k)[2])
{
    return _mm_set_epi64x(Signed(k[1]), Signed(k[0]));
}

__m256i Broadcast(const std::uint64_t (&k)[2])
{
    return _mm256_set_epi64x(Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]));
}

__m128i Load128(const std::uint8_t* p)
{
    __m128i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

__m256i Load256(const std::uint8_t* p)
{
    __m256i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Each lane of x advanced by the distance of k, plus y.
__m256i FoldAdd(__m256i x, __m256i k, __m256i y)
{
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), y);
}

__m128i FoldAdd(__m128i x, __m128i k, __m128i y)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
}

std::uint32_t Reduce(__m128i r)
{
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i u = FoldAdd(r, Pair(kFold32), _mm_setzero_si128());
    const __m128i x63 = _mm_cvtsi64_si128(Signed(kX63));
    const __m128i n = _mm_srli_si128(_mm_xor_si128(_mm_clmulepi64_si128(u, x63, 0x00), u), 8);
    const __m128i barrett = Pair(kBarrett);
    const __m128i q = _mm_clmulepi64_si128(_mm_and_si128(n, low32), barrett, 0x00);
    const __m128i qp = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x10);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(qp, n), 1));
}

} // namespace

std::uint32_t CRC32UpdateVpclmulAvx2(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    if (length < 256) {
        return CRC32UpdatePclmul(crc, data, length);
    }
    // The register enters as the first 32 message bits, XORed in.
    __m256i x0 = _mm256_xor_si256(Load256(data), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m256i x1 = Load256(data + 32);
    __m256i x2 = Load256(data + 64);
    __m256i x3 = Load256(data + 96);
    data += 128;
    length -= 128;
    const __m256i k1024 = Broadcast(kFold1024);
    while (length >= 128) {
        PrefetchStep(data, length);
        x0 = FoldAdd(x0, k1024, Load256(data));
        x1 = FoldAdd(x1, k1024, Load256(data + 32));
        x2 = FoldAdd(x2, k1024, Load256(data + 64));
        x3 = FoldAdd(x3, k1024, Load256(data + 96));
        data += 128;
        length -= 128;
    }
    const __m256i k256 = Broadcast(kFold256);
    __m256i x
        = _mm256_xor_si256(FoldAdd(x0, Broadcast(kFold768), FoldAdd(x1, Broadcast(kFold512), _mm256_setzero_si256())),
            FoldAdd(x2, k256, x3));
    while (length >= 32) {
        x = FoldAdd(x, k256, Load256(data));
        data += 32;
        length -= 32;
    }
    // The low lane holds the earlier block.
    __m128i r = FoldAdd(_mm256_castsi256_si128(x), Pair(kFold128), _mm256_extracti128_si256(x, 1));
    if (length >= 16) {
        r = FoldAdd(r, Pair(kFold128), Load128(data));
        data += 16;
        length -= 16;
    }
    return CRC32UpdatePortable(Reduce(r), data, length);
}

} // namespace corva::hash
