// CRC-32 by carry-less multiplication on 128-bit registers (PCLMULQDQ).
//
// This file alone is compiled with -msse4.1 -mpclmul, and its function runs
// only when the processor has both.
//
// The message is folded, 16 bytes per register, into a few running
// remainders, which are then combined and reduced to 32 bits (CRCFold.h
// derives the method and its constants); the last bytes of an input that is
// not a multiple of 16 go through the tables.
#include "CRCFold.h"

namespace corva::hash {

std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    // Below four blocks the reduction costs more than the tables.
    if (length < 64) {
        return CRC32UpdatePortable(crc, data, length);
    }
    // The register enters as the first 32 message bits, XORed in.
    __m128i x0 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load128(data + 16);
    __m128i x2 = Load128(data + 32);
    __m128i x3 = Load128(data + 48);
    data += 64;
    length -= 64;
    const __m128i k512 = Pair(kFold512);
    while (length >= 64) {
        x0 = FoldAdd(x0, k512, Load128(data));
        x1 = FoldAdd(x1, k512, Load128(data + 16));
        x2 = FoldAdd(x2, k512, Load128(data + 32));
        x3 = FoldAdd(x3, k512, Load128(data + 48));
        data += 64;
        length -= 64;
    }
    __m128i x = FoldAdd(x0, Pair(kFold384), FoldAdd(x1, Pair(kFold256), FoldAdd(x2, Pair(kFold128), x3)));
    const __m128i k128 = Pair(kFold128);
    while (length >= 16) {
        x = FoldAdd(x, k128, Load128(data));
        data += 16;
        length -= 16;
    }
    return CRC32UpdatePortable(Reduce(x), data, length);
}

} // namespace corva::hash
