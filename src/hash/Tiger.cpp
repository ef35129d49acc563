#include "Tiger.h"

#include "CryptoUtils.h"

#include <cstring>

namespace corva::hash {

namespace {

constexpr std::uint64_t kInitA = 0x0123456789ABCDEFULL;
constexpr std::uint64_t kInitB = 0xFEDCBA9876543210ULL;
constexpr std::uint64_t kInitC = 0xF096A5B4C3B2E187ULL;

template <unsigned Shift>
constexpr std::uint8_t ByteAt(std::uint64_t v)
{
    return static_cast<std::uint8_t>(v >> Shift);
}

// The multiplier is a template argument so that b * 5, 7 or 9 becomes a
// shift-and-add instead of a multiplication.
template <std::uint64_t Mul>
inline void Round(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t x)
{
    const auto& t = TigerSBox;
    c ^= x;
    a -= t[0][ByteAt<0>(c)] ^ t[1][ByteAt<16>(c)] ^ t[2][ByteAt<32>(c)] ^ t[3][ByteAt<48>(c)];
    b += t[3][ByteAt<8>(c)] ^ t[2][ByteAt<24>(c)] ^ t[1][ByteAt<40>(c)] ^ t[0][ByteAt<56>(c)];
    b *= Mul;
}

template <std::uint64_t Mul>
inline void Pass(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, const std::uint64_t (&x)[8])
{
    Round<Mul>(a, b, c, x[0]);
    Round<Mul>(b, c, a, x[1]);
    Round<Mul>(c, a, b, x[2]);
    Round<Mul>(a, b, c, x[3]);
    Round<Mul>(b, c, a, x[4]);
    Round<Mul>(c, a, b, x[5]);
    Round<Mul>(a, b, c, x[6]);
    Round<Mul>(b, c, a, x[7]);
}

inline void KeySchedule(std::uint64_t (&x)[8])
{
    x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
    x[1] ^= x[0];
    x[2] += x[1];
    x[3] -= x[2] ^ (~x[1] << 19);
    x[4] ^= x[3];
    x[5] += x[4];
    x[6] -= x[5] ^ (~x[4] >> 23);
    x[7] ^= x[6];
    x[0] += x[7];
    x[1] -= x[0] ^ (~x[7] << 19);
    x[2] ^= x[1];
    x[3] += x[2];
    x[4] -= x[3] ^ (~x[2] >> 23);
    x[5] ^= x[4];
    x[6] += x[5];
    x[7] -= x[6] ^ 0x0123456789ABCDEFULL;
}

// Compresses count whole blocks with the chaining words kept in registers
// from one block to the next.
void CompressBlocks(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes)
{
    std::uint64_t a = state[0];
    std::uint64_t b = state[1];
    std::uint64_t c = state[2];
    for (; count > 0; --count, data += 64) {
        std::uint64_t x[8];
        for (int i = 0; i < 8; ++i) {
            x[i] = LoadLE64(data + 8 * i);
        }
        const std::uint64_t savedA = a;
        const std::uint64_t savedB = b;
        const std::uint64_t savedC = c;
        if (passes == 3) {
            // After three role changes every word is back in its own role.
            Pass<5>(a, b, c, x);
            KeySchedule(x);
            Pass<7>(c, a, b, x);
            KeySchedule(x);
            Pass<9>(b, c, a, x);
        } else {
            const int total = passes > 1 ? passes : 1;
            for (int pass = 0; pass < total; ++pass) {
                if (pass > 0) {
                    KeySchedule(x);
                }
                if (pass == 0) {
                    Pass<5>(a, b, c, x);
                } else if (pass == 1) {
                    Pass<7>(a, b, c, x);
                } else {
                    Pass<9>(a, b, c, x);
                }
                const std::uint64_t oldA = a;
                a = c;
                c = b;
                b = oldA;
            }
        }
        a ^= savedA;
        b -= savedB;
        c += savedC;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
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

void TigerCompress(std::uint64_t state[3], const std::uint8_t* block, int passes)
{
    CompressBlocks(state, block, 1, passes);
}

} // namespace corva::hash
