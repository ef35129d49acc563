// CRC-32 by carry-less multiplication on 512-bit registers (VPCLMULQDQ with
// AVX-512).
//
// This file alone is compiled with -mavx2 -mpclmul -mvpclmulqdq -mavx512f
// -mavx512bw -mavx512vl, and its function runs only when the processor has
// all of them. Like the 128-bit path it includes no header with inline code
// and repeats the declarations it needs from CRC.h.
//
// The method is that of CRC_x86_pclmul.cpp, whose comment derives the
// constants: each 128-bit lane of a register is one block, and the multiplier
// pair for a fold distance of d bits is {x^(d+63) mod P, x^(d-1) mod P},
// bit-reversed into the upper half of each 64-bit lane. Four registers take
// 256 bytes a step; inputs below that go to the 128-bit path.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

std::uint32_t CRC32UpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
std::uint32_t CRC32UpdateVpclmulAvx512(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

namespace {

// {x^(d+63) mod P, x^(d-1) mod P} for a fold distance of d bits.
constexpr std::uint64_t kFold2048[2] = {0x7CC8E1E700000000ULL, 0x03F9F86300000000ULL};
constexpr std::uint64_t kFold1536[2] = {0x67F7947600000000ULL, 0xC56D949600000000ULL};
constexpr std::uint64_t kFold1024[2] = {0x7D657A1000000000ULL, 0x7406FA9500000000ULL};
constexpr std::uint64_t kFold512[2] = {0x653D982200000000ULL, 0xCAD38E8F00000000ULL};
constexpr std::uint64_t kFold384[2] = {0x69CCFC0D00000000ULL, 0x2A28386200000000ULL};
constexpr std::uint64_t kFold256[2] = {0x9570D49500000000ULL, 0x01B5FD1D00000000ULL};
constexpr std::uint64_t kFold128[2] = {0x65673B4600000000ULL, 0x9BA54C6F00000000ULL};
constexpr std::uint64_t kFold32[2] = {0xCCAA009E00000000ULL, 0x0000000100000000ULL};
// x^63 mod P, which folds the top 32 bits of a 96-bit remainder by 64 bits.
constexpr std::uint64_t kX63 = 0xB8BC676500000000ULL;
// {mu*x^31, P*x^31}, mu = x^64 div P, bit-reversed.
constexpr std::uint64_t kBarrett[2] = {0x00000001F7011641ULL, 0x00000001DB710641ULL};

long long Signed(std::uint64_t v)
{
    return static_cast<long long>(v);
}

__m128i Pair(const std::uint64_t (&k)[2])
{
    return _mm_set_epi64x(Signed(k[1]), Signed(k[0]));
}

// Built lane by lane: GCC 12 warns on the intrinsics that start from an
// undefined register (broadcasts, casts, plain extracts).
__m512i Broadcast(const std::uint64_t (&k)[2])
{
    return _mm512_set_epi64(
        Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]));
}

__m128i Load128(const std::uint8_t* p)
{
    __m128i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

__m512i Load512(const std::uint8_t* p)
{
    return _mm512_loadu_si512(p);
}

// Each lane of x advanced by the distance of the matching lane of k, plus y.
__m512i FoldAdd(__m512i x, __m512i k, __m512i y)
{
    return _mm512_ternarylogic_epi64(
        _mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), y, 0x96);
}

__m128i FoldAdd(__m128i x, __m128i k, __m128i y)
{
    return _mm_ternarylogic_epi64(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11), y, 0x96);
}

// The four lanes of x as one block in the place of the last.
__m128i Combine(__m512i x)
{
    const __m512i k = _mm512_set_epi64(0, 0, Signed(kFold128[1]), Signed(kFold128[0]), Signed(kFold256[1]),
        Signed(kFold256[0]), Signed(kFold384[1]), Signed(kFold384[0]));
    const __m512i y = FoldAdd(x, k, _mm512_maskz_mov_epi64(0xC0, x));
    const __m256i h
        = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, y, 0), _mm512_maskz_extracti64x4_epi64(0xF, y, 1));
    return _mm_xor_si128(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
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

std::uint32_t CRC32UpdateVpclmulAvx512(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    if (length < 256) {
        return CRC32UpdatePclmul(crc, data, length);
    }
    // The register enters as the first 32 message bits, XORed in.
    __m512i x0 = _mm512_xor_si512(Load512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i x1 = Load512(data + 64);
    __m512i x2 = Load512(data + 128);
    __m512i x3 = Load512(data + 192);
    data += 256;
    length -= 256;
    const __m512i k2048 = Broadcast(kFold2048);
    while (length >= 256) {
        x0 = FoldAdd(x0, k2048, Load512(data));
        x1 = FoldAdd(x1, k2048, Load512(data + 64));
        x2 = FoldAdd(x2, k2048, Load512(data + 128));
        x3 = FoldAdd(x3, k2048, Load512(data + 192));
        data += 256;
        length -= 256;
    }
    const __m512i k512 = Broadcast(kFold512);
    __m512i x = FoldAdd(x0, Broadcast(kFold1536), FoldAdd(x1, Broadcast(kFold1024), FoldAdd(x2, k512, x3)));
    while (length >= 64) {
        x = FoldAdd(x, k512, Load512(data));
        data += 64;
        length -= 64;
    }
    __m128i r = Combine(x);
    const __m128i k128 = Pair(kFold128);
    while (length >= 16) {
        r = FoldAdd(r, k128, Load128(data));
        data += 16;
        length -= 16;
    }
    return CRC32UpdatePortable(Reduce(r), data, length);
}

} // namespace corva::hash
