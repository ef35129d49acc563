// CRC-32 by carry-less multiplication on 256-bit registers (VPCLMULQDQ with
// AVX2, no AVX-512).
//
// This file alone is compiled with -mavx2 -mpclmul -mvpclmulqdq, and its
// function runs only when the processor has all of them and SSE4.1.
//
// Why a path of its own: on processors that have VPCLMULQDQ but not AVX-512
// (AMD Zen 3, Intel's hybrid cores) a 256-bit carry-less multiply issues at
// the same rate as a 128-bit one, and the multiplies are what bounds the
// folding, so two blocks per instruction fold twice the bytes per cycle of the
// 128-bit path.
//
// The method and its constants are those of CRCFold.h, with one block in
// each 128-bit lane of a register.
#include "CRCFold.h"

namespace corva::hash {

std::uint32_t CRC32UpdateVpclmulAvx2(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

namespace {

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

__m256i Broadcast(const std::uint64_t (&k)[2])
{
    return _mm256_set_epi64x(Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]));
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
