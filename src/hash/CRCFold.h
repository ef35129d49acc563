// The constants and the final reduction of the CRC-32 folding paths
// (CRC_x86_pclmul.cpp, CRC_x86_vpclmul_avx2.cpp, CRC_x86_vpclmul_avx512.cpp).
// Everything here has internal linkage, so each of those files compiles its
// own copy with its own instruction-set flags and no copy can stand in for
// another after linking.
//
// Bit order. The CRC is reflected: the first bit of the message is bit 0 of
// its first byte and has the highest degree. A little-endian 64-bit lane thus
// holds bit i as the coefficient of x^(63-i), and a 128-bit register bit i as
// that of x^(127-i). The carry-less product of two such lanes, read as such a
// register, is the polynomial product times x (it has 127 bits, not 128).
//
// Folding. A block B = H*x^64 + L (H the low lane, the earlier bytes) that
// lies d bits before the block it is added to contributes B*x^d, and
//     B*x^d = H*x^(d+64) + L*x^d == clmul(H, x^(d+63) mod P) + clmul(L, x^(d-1) mod P)
// modulo P, both products below x^96, so the sum fits a register. The
// constants below are those remainders, found by long division by
// P = 0x104C11DB7 and bit-reversed into their lane (a remainder of degree < 32
// fills the lane's upper half). The wider paths hold one block per 128-bit
// lane and repeat the pair in every lane.
//
// Reduction. For the last register R the CRC is R*x^32 mod P. Folding R by
// d = 32 leaves U, below x^96; folding the top 32 bits of U (the upper half of
// its low lane) by x^64 into the high lane leaves N, below x^64, with the same
// remainder. Then Barrett: with mu = x^64 div P = 0x104D101DF, the quotient
// N div P is ((N div x^32) * mu) div x^32, and N + quotient*P is the CRC.
// Taking mu*x^31 and P*x^31, bit-reversed into a lane, as the multipliers puts
// the quotient in the low dword of the first product and the CRC in the
// second dword of the last.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// Also declared in CRC.h, left out here for the templates it includes.
std::uint32_t CRC32UpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

namespace {

// {x^(d+63) mod P, x^(d-1) mod P} for a fold distance of d bits.
constexpr std::uint64_t kFold2048[2] = {0x7CC8E1E700000000ULL, 0x03F9F86300000000ULL};
constexpr std::uint64_t kFold1536[2] = {0x67F7947600000000ULL, 0xC56D949600000000ULL};
constexpr std::uint64_t kFold1024[2] = {0x7D657A1000000000ULL, 0x7406FA9500000000ULL};
constexpr std::uint64_t kFold768[2] = {0x759FC69D00000000ULL, 0x101A233100000000ULL};
constexpr std::uint64_t kFold512[2] = {0x653D982200000000ULL, 0xCAD38E8F00000000ULL};
constexpr std::uint64_t kFold384[2] = {0x69CCFC0D00000000ULL, 0x2A28386200000000ULL};
constexpr std::uint64_t kFold256[2] = {0x9570D49500000000ULL, 0x01B5FD1D00000000ULL};
constexpr std::uint64_t kFold128[2] = {0x65673B4600000000ULL, 0x9BA54C6F00000000ULL};
constexpr std::uint64_t kFold32[2] = {0xCCAA009E00000000ULL, 0x0000000100000000ULL};
// x^63 mod P, which folds the top 32 bits of a 96-bit remainder by 64 bits.
constexpr std::uint64_t kX63 = 0xB8BC676500000000ULL;
// {mu*x^31, P*x^31}, bit-reversed.
constexpr std::uint64_t kBarrett[2] = {0x00000001F7011641ULL, 0x00000001DB710641ULL};

inline long long Signed(std::uint64_t v)
{
    return static_cast<long long>(v);
}

inline __m128i Pair(const std::uint64_t (&k)[2])
{
    return _mm_set_epi64x(Signed(k[1]), Signed(k[0]));
}

// Unaligned load; memcpy keeps the byte pointer uncast and becomes a movdqu.
inline __m128i Load128(const std::uint8_t* p)
{
    __m128i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// x advanced by the distance of k, plus y; one three-way XOR in the file
// built with AVX-512.
inline __m128i FoldAdd(__m128i x, __m128i k, __m128i y)
{
#if defined(__AVX512VL__)
    return _mm_ternarylogic_epi64(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11), y, 0x96);
#else
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
#endif
}

// The CRC of the message folded into r, as the table code continues it.
inline std::uint32_t Reduce(__m128i r)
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
} // namespace corva::hash
