#include "Adler.h"

#include "CryptoUtils.h"

namespace corva::hash {

namespace {

constexpr std::uint32_t kBase = 65521;

// Largest n for which 255 n (n + 1) / 2 + (n + 1) (kBase - 1) fits in 32 bits:
// the sums may grow that long before they must be reduced.
constexpr std::size_t kNMax = 5552;

// Sums of one chunk of at most kNMax bytes, written so the compiler can
// vectorise them: s1 gains the byte sum, s2 gains len * s1 plus the bytes
// weighted by their distance from the chunk's end.
inline void AdlerChunk(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* data, std::size_t len)
{
    std::uint32_t sum = 0;
    std::uint32_t weighted = 0;
    const auto n = static_cast<std::uint32_t>(len);
    for (std::uint32_t i = 0; i < n; ++i) {
        sum += data[i];
        weighted += (n - i) * data[i];
    }
    s2 += n * s1 + weighted;
    s1 += sum;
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
    while (length > 0) {
        const std::size_t len = length < kNMax ? length : kNMax;
        AdlerChunk(s1, s2, data, len);
        // Reduced modulo 65521 after every chunk; the same values as the
        // per-byte reduction, which keeps both sums below 65521 throughout.
        s1 %= kBase;
        s2 %= kBase;
        data += len;
        length -= len;
    }
    adler = (s2 << 16) | s1;
}

std::string Adler32Final(std::uint32_t adler)
{
    return HexDigits(adler, 8);
}

} // namespace corva::hash
