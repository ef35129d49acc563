// CRC-32 by carry-less multiplication on 512-bit registers (VPCLMULQDQ with
// AVX-512).
//
// This file alone is compiled with -mavx2 -mpclmul -mvpclmulqdq -mavx512f
// -mavx512bw -mavx512vl, and its function runs only when the processor has
// all of them.
//
// The method and its constants are those of CRCFold.h, with one block in
// each 128-bit lane of a register. Four registers take 256 bytes a step;
// inputs below that go to the 128-bit path.
#include "CRCFold.h"

namespace corva::hash {

std::uint32_t CRC32UpdateVpclmulAvx512(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

namespace {

// Built lane by lane: GCC 12 warns on the intrinsics that start from an
// undefined register (broadcasts, casts, plain extracts).
__m512i Broadcast(const std::uint64_t (&k)[2])
{
    return _mm512_set_epi64(
        Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]), Signed(k[1]), Signed(k[0]));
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
