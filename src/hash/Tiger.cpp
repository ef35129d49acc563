#include "Tiger.h"

#include "CpuFeatures.h"
#include "CryptoUtils.h"
#include "TigerBlocks.h"

#include <cstring>

namespace corva::hash {

namespace {

constexpr std::uint64_t kInitA = 0x0123456789ABCDEFULL;
constexpr std::uint64_t kInitB = 0xFEDCBA9876543210ULL;
constexpr std::uint64_t kInitC = 0xF096A5B4C3B2E187ULL;

struct TShiftBytes {
    template <unsigned Shift> static std::uint8_t At(std::uint64_t v) { return static_cast<std::uint8_t>(v >> Shift); }
};

struct TTigerPath {
    TigerBlockFunction Blocks;
    const char* Name;
};

TTigerPath ChooseTigerPath()
{
#if defined(CORVA_HASH_X86)
    if (UsableCpuFeatures().Bmi1) {
        return {TigerBlocksBmi, "bmi"};
    }
#endif
    return {TigerBlocksPortable, "portable"};
}

const TTigerPath& ActiveTigerPath()
{
    static const TTigerPath active = ChooseTigerPath();
    return active;
}

void CompressBlocks(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes)
{
    ActiveTigerPath().Blocks(state, data, count, passes);
}

} // namespace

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
    FeedBlocks<64>(context.Buffer, context.Used, data, length, [&](const std::uint8_t* blocks, std::size_t count) {
        CompressBlocks(context.State, blocks, count, passes);
        // The bit counter is 32 bits wide and wraps.
        context.Count += static_cast<std::uint32_t>(count * 512);
    });
}

std::string TigerFinal(TTigerContext& context, std::uint16_t bits, int passes)
{
    context.Count += 8 * context.Used;
    context.Buffer[context.Used++] = 0x01;
    if (context.Used > 56) {
        std::memset(context.Buffer + context.Used, 0, 64 - context.Used);
        CompressBlocks(context.State, context.Buffer, 1, passes);
        context.Used = 0;
    }
    std::memset(context.Buffer + context.Used, 0, 56 - context.Used);
    StoreLE32(context.Buffer + 56, context.Count);
    StoreLE32(context.Buffer + 60, 0);
    CompressBlocks(context.State, context.Buffer, 1, passes);

    // Each word is written as a number, most significant digit first, and the
    // shorter sizes keep the leading digits.
    std::string text;
    text.reserve(48);
    AppendHexDigits(text, context.State[0], 16);
    AppendHexDigits(text, context.State[1], 16);
    AppendHexDigits(text, context.State[2], 16);
    const std::size_t digits = bits / 4U;
    if (digits < text.size()) {
        text.resize(digits);
    }
    return text;
}

void TigerBlocksPortable(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes)
{
    TigerBlocks<TShiftBytes>(state, data, count, passes);
}

const char* TigerImplementationName()
{
    return ActiveTigerPath().Name;
}

void TigerCompress(std::uint64_t state[3], const std::uint8_t* block, int passes)
{
    CompressBlocks(state, block, 1, passes);
}

} // namespace corva::hash
