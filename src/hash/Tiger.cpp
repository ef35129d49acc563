/*
 * Hashes with Tiger in streaming form: the chaining words, a partial block and a bit count live in
 * the context between calls. TigerInit comes first, then any number of updates, then TigerFinal,
 * which pads, compresses what is left and writes the digest. The number of passes is not stored,
 * so each call for one message must be given the same value. Whole blocks go to the block function
 * chosen for this processor.
 */
#include "Tiger.h"

#include "CryptoUtils.h"
#include "TigerBlocks.h"

#include <cstring>

namespace corva::hash {

namespace {

constexpr std::uint64_t kInitA = 0x0123456789ABCDEFULL;
constexpr std::uint64_t kInitB = 0xFEDCBA9876543210ULL;
constexpr std::uint64_t kInitC = 0xF096A5B4C3B2E187ULL;

constexpr std::uint32_t kBlockBytes = 64;

struct TShiftBytes {
    template <unsigned Shift> static std::uint8_t At(std::uint64_t v) { return static_cast<std::uint8_t>(v >> Shift); }
};

constexpr TCpuFeatures kBmiNeeds{.Bmi1 = true};

constexpr TCodePath<TTigerCompress> kPaths[] = {
    {"portable", {}, TigerCompressPortable},
#if defined(CORVA_HASH_X86)
    {"bmi", kBmiNeeds, TigerCompressBmi},
#endif
};

void CompressBlocks(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes)
{
    ActiveTigerPath().Function(state, data, count, passes);
}

} // namespace

std::span<const TCodePath<TTigerCompress>> TigerPaths()
{
    return kPaths;
}

const TCodePath<TTigerCompress>& ActiveTigerPath()
{
    // Chosen on the first call and kept, so later blocks skip the feature check; the language
    // makes this initialisation safe between threads.
    static const TCodePath<TTigerCompress>& active = ChoosePath(TigerPaths(), UsableCpuFeatures());
    return active;
}

void TigerInit(TTigerContext& context)
{
    context.State[0] = kInitA;
    context.State[1] = kInitB;
    context.State[2] = kInitC;
    context.Count = 0;
    context.Used = 0;
}

void TigerUpdate(TTigerContext& context, const std::uint8_t* data, std::size_t length, int passes)
{
    FeedBlocks<kBlockBytes>(
        context.Buffer, context.Used, data, length, [&](const std::uint8_t* blocks, std::size_t count) {
            CompressBlocks(context.State, blocks, count, passes);
            // The bit counter is 32 bits wide and wraps.
            context.Count += static_cast<std::uint32_t>(count * 8 * kBlockBytes);
        });
}

void TigerFinal(TTigerContext& context, std::uint16_t bits, int passes, std::uint8_t* digest)
{
    // The 64-bit length field holds the 32-bit bit count.
    context.Count += 8 * context.Used;
    // Count already includes the buffered bytes here, since updates count compressed blocks alone;
    // the padding itself is never counted.
    PadBlocks<kBlockBytes, 8, std::endian::little, 0x01>(context.Buffer, context.Used, context.Count,
        [&](const std::uint8_t* block, std::size_t count) { CompressBlocks(context.State, block, count, passes); });

    std::uint8_t words[24];
    for (int i = 0; i < 3; ++i) {
        StoreBE64(words + 8 * i, context.State[i]);
    }
    // 160 bits copy 20 bytes: a, b and the upper half of c. More than 192 bits would read past
    // words.
    std::memcpy(digest, words, bits / 8U);
}

void TigerCompressPortable(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes)
{
    TigerBlocks<TShiftBytes>(state, data, count, passes);
}

void TigerCompress(std::uint64_t state[3], const std::uint8_t* block, int passes)
{
    CompressBlocks(state, block, 1, passes);
}

} // namespace corva::hash
