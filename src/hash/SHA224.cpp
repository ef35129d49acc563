#include "SHA224.h"

#include "CryptoUtils.h"

#include <cstring>

namespace corva::hash {

namespace {

// The second 32 bits of the fractional parts of the square roots of the
// ninth to sixteenth primes (FIPS 180-4, 5.3.2).
constexpr std::uint32_t kSHA224Init[8]
    = {0xC1059ED8U, 0x367CD507U, 0x3070DD17U, 0xF70E5939U, 0xFFC00B31U, 0x68581511U, 0x64F98FA7U, 0xBEFA4FA4U};

constexpr std::size_t kBlock = 64;
constexpr std::size_t kLengthField = 8;

} // namespace

void SHA224Init(TSHA256Context& context)
{
    std::memcpy(context.State, kSHA224Init, sizeof kSHA224Init);
    context.Count = 0;
    context.Used = 0;
}

void SHA224Update(TSHA256Context& context, const std::uint8_t* data, std::size_t length)
{
    SHA256Update(context, data, length);
}

void SHA224Final(TSHA256Context& context, std::uint8_t digest[28])
{
    // Count holds the bits of the compressed blocks only.
    context.Count += 8 * context.Used;
    PadBlocks<kBlock, kLengthField, std::endian::big>(context.Buffer, static_cast<std::size_t>(context.Used),
        context.Count,
        [&](const std::uint8_t* block, std::size_t count) { SHA256Compress(context.State, block, count); });
    context.Used = 0;
    for (int i = 0; i < 7; ++i) {
        StoreBE32(digest + 4 * i, context.State[i]);
    }
}

} // namespace corva::hash
