#include "Adler.h"

#include "CryptoUtils.h"

#include <algorithm>
#include <array>

namespace corva::hash {

namespace {

// The largest prime below 2^16.
constexpr std::uint32_t kBase = 65521;

// Largest n for which 255 n (n + 1) / 2 + (n + 1) (kBase - 1) fits in 32 bits:
// the sums may run that long before they must be reduced.
constexpr std::size_t kNMax = 5552;

// kWeights[i] = kNMax - i: a byte at offset p of an n-byte chunk adds (n - p)
// times itself to s2, so a chunk reads the table's last n entries.
constexpr auto kWeights = [] {
    std::array<std::uint16_t, kNMax> w{};
    for (std::size_t i = 0; i < kNMax; ++i) {
        w[i] = static_cast<std::uint16_t>(kNMax - i);
    }
    return w;
}();

// Two independent reductions with no carried lanes: the compiler vectorises
// them on any target (16-bit multiplies, 32-bit sums).
inline void AdlerChunk(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* data, std::size_t n)
{
    const std::uint16_t* w = kWeights.data() + (kNMax - n);
    std::uint32_t sum = 0;
    std::uint32_t weighted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += data[i];
        weighted += static_cast<std::uint32_t>(w[i]) * data[i];
    }
    s2 += static_cast<std::uint32_t>(n) * s1 + weighted;
    s1 += sum;
}

constexpr TCpuFeatures kAvx2Needs{.Avx2 = true};
constexpr TCpuFeatures kAvx512VnniNeeds{
    .Avx2 = true, .Avx512F = true, .Avx512BW = true, .Avx512VL = true, .Avx512Vnni = true};

constexpr TCodePath<TAdler32Update> kPaths[] = {
    {"portable", {}, Adler32UpdatePortable},
#if defined(CORVA_HASH_X86)
    {"avx2", kAvx2Needs, Adler32UpdateAvx2},
    {"avx512-vnni", kAvx512VnniNeeds, Adler32UpdateAvx512Vnni},
#endif
};

} // namespace

std::uint32_t Adler32UpdatePortable(std::uint32_t adler, const std::uint8_t* data, std::size_t length)
{
    std::uint32_t s1 = adler & 0xFFFFU;
    std::uint32_t s2 = adler >> 16;
    while (length > 0) {
        const std::size_t n = std::min(length, kNMax);
        AdlerChunk(s1, s2, data, n);
        // Reduced after every chunk: the same values as reducing after every
        // byte, which keeps both sums below 65521 throughout.
        s1 %= kBase;
        s2 %= kBase;
        data += n;
        length -= n;
    }
    return (s2 << 16) | s1;
}

std::span<const TCodePath<TAdler32Update>> Adler32Paths()
{
    return kPaths;
}

const TCodePath<TAdler32Update>& ActiveAdler32Path()
{
    static const TCodePath<TAdler32Update>& active = ChoosePath(Adler32Paths(), UsableCpuFeatures());
    return active;
}

void Adler32Init(std::uint32_t& adler)
{
    adler = 1; // s1 = 1, s2 = 0
}

void Adler32Update(std::uint32_t& adler, const std::uint8_t* data, std::size_t length)
{
    adler = ActiveAdler32Path().Function(adler, data, length);
}

void Adler32Final(std::uint32_t adler, std::uint8_t digest[4])
{
    StoreBE32(digest, adler);
}

} // namespace corva::hash
