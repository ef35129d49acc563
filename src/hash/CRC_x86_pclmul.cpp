// CRC-32 by carry-less multiplication on 128-bit registers (PCLMULQDQ).
//
// This file alone is compiled with -msse4.1 -mpclmul, and its function runs
// only when the processor has both. It includes no header with inline code
// (an out-of-line copy emitted here could serve the whole program), so the
// two declarations it needs are repeated from CRC.h.
//
// The message is folded, 16 bytes per register, into a few running
// remainders, which are then combined and reduced to 32 bits; the last bytes
// of an input that is not a multiple of 16 go through the tables.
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
// fills the lane's upper half).
//
// Reduction. For the last register R the CRC is R*x^32 mod P. Folding R by
// d = 32 leaves U, below x^96; folding the top 32 bits of U (the upper half of
// its low lane) by x^64 into the high lane leaves N, below x^64, with the same
// remainder. Then Barrett: with mu = x^64 div P = 0x104D101DF, the quotient
// N div P is ((N div x^32) * mu) div x^32, and N + quotient*P is the CRC.
// Taking mu*x^31 and P*x^31, bit-reversed into a lane, as the multipliers puts
// the quotient in the low dword of the first product and the CRC in the
// second dword of the last.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

std::uint32_t CRC32UpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

namespace {

// {x^(d+63) mod P, x^(d-1) mod P} for a fold distance of d bits.
constexpr std::uint64_t kFold512[2] = {0x653D982200000000ULL, 0xCAD38E8F00000000ULL};
constexpr std::uint64_t kFold384[2] = {0x69CCFC0D00000000ULL, 0x2A28386200000000ULL};
constexpr std::uint64_t kFold256[2] = {0x9570D49500000000ULL, 0x01B5FD1D00000000ULL};
constexpr std::uint64_t kFold128[2] = {0x65673B4600000000ULL, 0x9BA54C6F00000000ULL};
constexpr std::uint64_t kFold32[2] = {0xCCAA009E00000000ULL, 0x0000000100000000ULL};
// x^63 mod P, which folds the top 32 bits of a 96-bit remainder by 64 bits.
constexpr std::uint64_t kX63 = 0xB8BC676500000000ULL;
// {mu*x^31, P*x^31}, bit-reversed.
constexpr std::uint64_t kBarrett[2] = {0x00000001F7011641ULL, 0x00000001DB710641ULL};

__m128i Pair(const std::uint64_t (&k)[2])
{
    return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

// Unaligned load; memcpy keeps the byte pointer uncast and becomes a movdqu.
__m128i Load(const std::uint8_t* p)
{
    __m128i v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// x advanced by the distance of k, plus y.
__m128i FoldAdd(__m128i x, __m128i k, __m128i y)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
}

std::uint32_t Reduce(__m128i r)
{
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i u = FoldAdd(r, Pair(kFold32), _mm_setzero_si128());
    const __m128i x63 = _mm_cvtsi64_si128(static_cast<long long>(kX63));
    const __m128i n = _mm_srli_si128(_mm_xor_si128(_mm_clmulepi64_si128(u, x63, 0x00), u), 8);
    const __m128i barrett = Pair(kBarrett);
    const __m128i q = _mm_clmulepi64_si128(_mm_and_si128(n, low32), barrett, 0x00);
    const __m128i qp = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x10);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(qp, n), 1));
}

} // namespace

std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    // Below four blocks the reduction costs more than the tables.
    if (length < 64) {
        return CRC32UpdatePortable(crc, data, length);
    }
    // The register enters as the first 32 message bits, XORed in.
    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(data + 16);
    __m128i x2 = Load(data + 32);
    __m128i x3 = Load(data + 48);
    data += 64;
    length -= 64;
    const __m128i k512 = Pair(kFold512);
    while (length >= 64) {
        x0 = FoldAdd(x0, k512, Load(data));
        x1 = FoldAdd(x1, k512, Load(data + 16));
        x2 = FoldAdd(x2, k512, Load(data + 32));
        x3 = FoldAdd(x3, k512, Load(data + 48));
        data += 64;
        length -= 64;
    }
    __m128i x = FoldAdd(x0, Pair(kFold384), FoldAdd(x1, Pair(kFold256), FoldAdd(x2, Pair(kFold128), x3)));
    const __m128i k128 = Pair(kFold128);
    while (length >= 16) {
        x = FoldAdd(x, k128, Load(data));
        data += 16;
        length -= 16;
    }
    return CRC32UpdatePortable(Reduce(x), data, length);
}

} // namespace corva::hash
