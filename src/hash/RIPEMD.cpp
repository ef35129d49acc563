#include "RIPEMD.h"

#include "CryptoUtils.h"

#include <cstring>
#include <utility>

namespace corva::hash {

namespace {

// Message word order of the left and the right line, five rounds of sixteen
// steps; RIPEMD-128 uses the first four rounds.
constexpr int kOrderLeft[80] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13,
};

constexpr int kOrderRight[80] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11,
};

constexpr unsigned kShiftLeft[80] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6,
};

constexpr unsigned kShiftRight[80] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11,
};

constexpr std::uint32_t kConstLeft[5] = {0x00000000U, 0x5A827999U, 0x6ED9EBA1U, 0x8F1BBCDCU, 0xA953FD4EU};
constexpr std::uint32_t kConstRight160[5] = {0x50A28BE6U, 0x5C4DD124U, 0x6D703EF3U, 0x7A6D76E9U, 0x00000000U};
constexpr std::uint32_t kConstRight128[4] = {0x50A28BE6U, 0x5C4DD124U, 0x6D703EF3U, 0x00000000U};

constexpr std::uint32_t kInit[5] = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};

// The five Boolean functions f1 to f5, by zero-based number.
template <int N>
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    if constexpr (N == 0) {
        return x ^ y ^ z;
    } else if constexpr (N == 1) {
        return z ^ (x & (y ^ z)); // (x & y) | (~x & z)
    } else if constexpr (N == 2) {
        return (x | ~y) ^ z;
    } else if constexpr (N == 3) {
        return y ^ (z & (x ^ y)); // (x & z) | (y & ~z)
    } else {
        return x ^ (y | ~z);
    }
}

// Step J of one line. The words change roles after every step, so rather
// than moving them the step picks its words by index: with every index known
// at compile time the array lives in registers.
template <std::size_t J, bool Right>
inline void Step160(std::uint32_t (&v)[5], const std::uint32_t (&x)[16])
{
    constexpr std::size_t round = J / 16;
    constexpr int fn = Right ? static_cast<int>(4 - round) : static_cast<int>(round);
    constexpr std::uint32_t k = Right ? kConstRight160[round] : kConstLeft[round];
    constexpr int word = Right ? kOrderRight[J] : kOrderLeft[J];
    constexpr unsigned shift = Right ? kShiftRight[J] : kShiftLeft[J];
    constexpr std::size_t a = (5 - J % 5) % 5;
    constexpr std::size_t b = (a + 1) % 5;
    constexpr std::size_t c = (a + 2) % 5;
    constexpr std::size_t d = (a + 3) % 5;
    constexpr std::size_t e = (a + 4) % 5;
    v[a] = RotateLeft32(v[a] + F<fn>(v[b], v[c], v[d]) + x[word] + k, shift) + v[e];
    v[c] = RotateLeft32(v[c], 10);
}

template <std::size_t J, bool Right>
inline void Step128(std::uint32_t (&v)[4], const std::uint32_t (&x)[16])
{
    constexpr std::size_t round = J / 16;
    constexpr int fn = Right ? static_cast<int>(3 - round) : static_cast<int>(round);
    constexpr std::uint32_t k = Right ? kConstRight128[round] : kConstLeft[round];
    constexpr int word = Right ? kOrderRight[J] : kOrderLeft[J];
    constexpr unsigned shift = Right ? kShiftRight[J] : kShiftLeft[J];
    constexpr std::size_t a = (4 - J % 4) % 4;
    constexpr std::size_t b = (a + 1) % 4;
    constexpr std::size_t c = (a + 2) % 4;
    constexpr std::size_t d = (a + 3) % 4;
    v[a] = RotateLeft32(v[a] + F<fn>(v[b], v[c], v[d]) + x[word] + k, shift);
}

// Both lines step by step side by side: they are independent, which gives
// the processor two chains to work on at once.
template <std::size_t... J>
inline void Lines160(std::uint32_t (&left)[5], std::uint32_t (&right)[5], const std::uint32_t (&x)[16],
    std::index_sequence<J...>)
{
    ((Step160<J, false>(left, x), Step160<J, true>(right, x)), ...);
}

template <std::size_t... J>
inline void Lines128(std::uint32_t (&left)[4], std::uint32_t (&right)[4], const std::uint32_t (&x)[16],
    std::index_sequence<J...>)
{
    ((Step128<J, false>(left, x), Step128<J, true>(right, x)), ...);
}

inline void Compress160(std::uint32_t (&h)[5], const std::uint32_t (&x)[16])
{
    std::uint32_t left[5] = {h[0], h[1], h[2], h[3], h[4]};
    std::uint32_t right[5] = {h[0], h[1], h[2], h[3], h[4]};
    Lines160(left, right, x, std::make_index_sequence<80>{});
    // 80 steps are a whole number of role cycles: every word is back in place.
    const std::uint32_t t = h[1] + left[2] + right[3];
    h[1] = h[2] + left[3] + right[4];
    h[2] = h[3] + left[4] + right[0];
    h[3] = h[4] + left[0] + right[1];
    h[4] = h[0] + left[1] + right[2];
    h[0] = t;
}

inline void Compress128(std::uint32_t (&h)[4], const std::uint32_t (&x)[16])
{
    std::uint32_t left[4] = {h[0], h[1], h[2], h[3]};
    std::uint32_t right[4] = {h[0], h[1], h[2], h[3]};
    Lines128(left, right, x, std::make_index_sequence<64>{});
    const std::uint32_t t = h[1] + left[2] + right[3];
    h[1] = h[2] + left[3] + right[0];
    h[2] = h[3] + left[0] + right[1];
    h[3] = h[0] + left[1] + right[2];
    h[0] = t;
}

inline void LoadBlock(std::uint32_t (&x)[16], const std::uint8_t* data)
{
    for (int i = 0; i < 16; ++i) {
        x[i] = LoadLE32(data + 4 * i);
    }
}

// Whole blocks straight from the input, the chaining words held in locals
// from one block to the next.
void Blocks160(std::uint32_t state[5], const std::uint8_t* data, std::size_t count)
{
    std::uint32_t h[5] = {state[0], state[1], state[2], state[3], state[4]};
    for (; count > 0; --count, data += 64) {
        std::uint32_t x[16];
        LoadBlock(x, data);
        Compress160(h, x);
    }
    for (int i = 0; i < 5; ++i) {
        state[i] = h[i];
    }
}

void Blocks128(std::uint32_t state[5], const std::uint8_t* data, std::size_t count)
{
    std::uint32_t h[4] = {state[0], state[1], state[2], state[3]};
    for (; count > 0; --count, data += 64) {
        std::uint32_t x[16];
        LoadBlock(x, data);
        Compress128(h, x);
    }
    for (int i = 0; i < 4; ++i) {
        state[i] = h[i];
    }
}

void Blocks(std::uint32_t state[5], const std::uint8_t* data, std::size_t count, std::uint16_t selector)
{
    if (selector == 160) {
        Blocks160(state, data, count);
    } else {
        Blocks128(state, data, count);
    }
}

} // namespace

void RIPEMD128Init(TRIPEMDContext& context)
{
    for (int i = 0; i < 4; ++i) {
        context.State[i] = kInit[i];
    }
    context.State[4] = 0;
    context.Count = 0;
    context.Used = 0;
}

void RIPEMD160Init(TRIPEMDContext& context)
{
    for (int i = 0; i < 5; ++i) {
        context.State[i] = kInit[i];
    }
    context.Count = 0;
    context.Used = 0;
}

void RIPEMDUpdate(TRIPEMDContext& context, const std::uint8_t* data, std::size_t length, std::uint16_t selector)
{
    FeedBlocks<64>(context.Buffer, context.Used, data, length, [&](const std::uint8_t* blocks, std::size_t count) {
        Blocks(context.State, blocks, count, selector);
        // The byte counter is 32 bits wide and wraps.
        context.Count += static_cast<std::uint32_t>(count * 64);
    });
}

std::string RIPEMDFinal(TRIPEMDContext& context, std::uint16_t selector)
{
    // Count is a multiple of 64, so the buffer holds the last n mod 64 bytes.
    const std::uint32_t n = context.Count + context.Used;
    std::memset(context.Buffer + context.Used, 0, 64 - context.Used);
    context.Buffer[context.Used] = 0x80;
    if (context.Used > 55) {
        Blocks(context.State, context.Buffer, 1, selector);
        std::memset(context.Buffer, 0, 56);
    }
    // Eight times the byte count modulo 2^32, split over two words.
    StoreLE32(context.Buffer + 56, n << 3);
    StoreLE32(context.Buffer + 60, n >> 29);
    Blocks(context.State, context.Buffer, 1, selector);

    const int words = selector == 160 ? 5 : 4;
    std::string text;
    text.reserve(40);
    for (int i = 0; i < words; ++i) {
        AppendHexDigits(text, ByteSwap32(context.State[i]), 8);
    }
    return text;
}

void RIPEMD128Compress(std::uint32_t state[5], const std::uint32_t words[16])
{
    std::uint32_t h[4] = {state[0], state[1], state[2], state[3]};
    std::uint32_t x[16];
    std::memcpy(x, words, sizeof x);
    Compress128(h, x);
    for (int i = 0; i < 4; ++i) {
        state[i] = h[i];
    }
}

void RIPEMD160Compress(std::uint32_t state[5], const std::uint32_t words[16])
{
    std::uint32_t h[5] = {state[0], state[1], state[2], state[3], state[4]};
    std::uint32_t x[16];
    std::memcpy(x, words, sizeof x);
    Compress160(h, x);
    for (int i = 0; i < 5; ++i) {
        state[i] = h[i];
    }
}

} // namespace corva::hash
