#include "Adler.h"

#include "CryptoUtils.h"

#include <algorithm>
#include <cstring>

namespace corva::hash {

namespace {

constexpr std::uint32_t kBase = 65521;

// Bytes summed lane-wise before the sums are reduced: each lane's running
// total of its prefix sums stays below 255 * K (K + 1) / 2 for K = 4096
// blocks of 16, which fits in 32 bits.
constexpr std::size_t kLanes = 16;
constexpr std::size_t kChunk = kLanes * 4096;

// Adds one chunk (a multiple of 16 bytes) to s1 and s2. Lane j sees bytes
// j, j+16, ...; only additions run per byte, so the loop vectorises on any
// target. A byte at offset p of an n-byte chunk adds (n - p) times itself to
// s2, which the lane sums give back as 16 * prefix - j * sum.
inline void AdlerChunk(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* data, std::size_t len)
{
    std::uint32_t sum[kLanes] = {};
    std::uint32_t prefix[kLanes] = {};
#if defined(__GNUC__)
    // Generic vector types, lowered to whatever the target has; the compiler
    // does not find this form on its own because the lanes carry across
    // iterations.
    using TBytes = std::uint8_t __attribute__((vector_size(kLanes)));
    using TWords = std::uint32_t __attribute__((vector_size(kLanes * 4)));
    TWords vsum = {};
    TWords vprefix = {};
    for (std::size_t k = 0; k < len; k += kLanes) {
        TBytes bytes;
        std::memcpy(&bytes, data + k, kLanes);
        vsum += __builtin_convertvector(bytes, TWords);
        vprefix += vsum;
    }
    std::memcpy(sum, &vsum, sizeof sum);
    std::memcpy(prefix, &vprefix, sizeof prefix);
#else
    for (std::size_t k = 0; k < len; k += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            sum[j] += data[k + j];
            prefix[j] += sum[j];
        }
    }
#endif
    std::uint64_t bytes = 0;
    std::uint64_t weighted = 0;
    for (std::size_t j = 0; j < kLanes; ++j) {
        bytes += sum[j];
        weighted += kLanes * static_cast<std::uint64_t>(prefix[j]) - j * static_cast<std::uint64_t>(sum[j]);
    }
    s2 = static_cast<std::uint32_t>((s2 + len * static_cast<std::uint64_t>(s1) + weighted) % kBase);
    s1 = static_cast<std::uint32_t>((s1 + bytes) % kBase);
}

} // namespace

void Adler32Init(std::uint32_t& adler)
{
    adler = 1;
}

void Adler32Update(std::uint32_t& adler, const std::uint8_t* data, std::size_t length)
{
    std::uint32_t s1 = adler & 0xFFFFU;
    std::uint32_t s2 = adler >> 16;
    while (length >= kLanes) {
        const std::size_t len = std::min(length, kChunk) & ~(kLanes - 1);
        AdlerChunk(s1, s2, data, len);
        data += len;
        length -= len;
    }
    // The tail: fewer than 16 bytes, reduced per byte.
    for (std::size_t i = 0; i < length; ++i) {
        s1 += data[i];
        if (s1 >= kBase) {
            s1 -= kBase;
        }
        s2 += s1;
        if (s2 >= kBase) {
            s2 -= kBase;
        }
    }
    adler = (s2 << 16) | s1;
}

std::string Adler32Final(std::uint32_t adler)
{
    return HexDigits(adler, 8);
}

} // namespace corva::hash
