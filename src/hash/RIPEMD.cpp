#include "RIPEMD.h"

#include "CryptoUtils.h"

#include <cstring>
#include <utility>

namespace corva::hash {

namespace {

// clang-format off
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
// clang-format on

constexpr std::uint32_t kInit[5] = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};

// Everything below must melt into one straight-line block per line pair:
// a step left out of line would push the chaining words through memory.
#if defined(_MSC_VER) && !defined(__clang__)
#define RIPEMD_INLINE __forceinline
#elif defined(__GNUC__) || defined(__clang__)
#define RIPEMD_INLINE inline __attribute__((always_inline))
#else
#define RIPEMD_INLINE inline
#endif

// t + f(b, c, d) for the five Boolean functions f1 to f5, by zero-based
// number. b is the word the previous step has just produced, so the forms
// are chosen for the fewest operations after b arrives: that chain, eighty
// steps long, bounds the speed more than the operation count does.
template <int N> RIPEMD_INLINE std::uint32_t AddF(std::uint32_t t, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    if constexpr (N == 0) {
        return t + (b ^ (c ^ d));
    } else if constexpr (N == 1) {
        return t + (d ^ (b & (c ^ d))); // (b & c) | (~b & d)
    } else if constexpr (N == 2) {
        return t + ((b | ~c) ^ d);
    } else if constexpr (N == 3) {
        // (b & d) | (c & ~d): the halves share no bit, so they can be added
        // one at a time and only the last addition waits for b.
        return t + (c & ~d) + (b & d);
    } else {
        return t + (b ^ (c | ~d));
    }
}

// The constants of step J of one line.
template <std::size_t J, bool Right, int Rounds> struct TStep {
    static constexpr std::size_t Round = J / 16;
    static constexpr int Function = Right ? Rounds - 1 - static_cast<int>(Round) : static_cast<int>(Round);
    static constexpr std::uint32_t K
        = Right ? (Rounds == 5 ? kConstRight160[Round] : kConstRight128[Round]) : kConstLeft[Round];
    static constexpr int Word = Right ? kOrderRight[J] : kOrderLeft[J];
    static constexpr unsigned Shift = Right ? kShiftRight[J] : kShiftLeft[J];
};

template <std::size_t J, bool Right>
RIPEMD_INLINE void Step160(
    std::uint32_t& a, std::uint32_t b, std::uint32_t& c, std::uint32_t d, std::uint32_t e, const std::uint32_t (&x)[16])
{
    using S = TStep<J, Right, 5>;
    const std::uint32_t t = a + x[S::Word] + S::K;
    a = RotateLeft32(AddF<S::Function>(t, b, c, d), S::Shift) + e;
    c = RotateLeft32(c, 10);
}

template <std::size_t J, bool Right>
RIPEMD_INLINE void Step128(
    std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, const std::uint32_t (&x)[16])
{
    using S = TStep<J, Right, 4>;
    const std::uint32_t t = a + x[S::Word] + S::K;
    a = RotateLeft32(AddF<S::Function>(t, b, c, d), S::Shift);
}

// Step J of both lines side by side: they are independent, which gives the
// processor two chains to work on at once. a..e are the left line's words in
// the roles of this step, p..t the right line's.
template <std::size_t J>
RIPEMD_INLINE void Pair160(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, std::uint32_t& e,
    std::uint32_t& p, std::uint32_t& q, std::uint32_t& r, std::uint32_t& s, std::uint32_t& t,
    const std::uint32_t (&x)[16])
{
    Step160<J, false>(a, b, c, d, e, x);
    Step160<J, true>(p, q, r, s, t, x);
}

// Five steps, after which every word is back in its role: the words are
// renamed rather than moved.
template <std::size_t J>
RIPEMD_INLINE void Cycle160(std::uint32_t (&l)[5], std::uint32_t (&r)[5], const std::uint32_t (&x)[16])
{
    Pair160<J>(l[0], l[1], l[2], l[3], l[4], r[0], r[1], r[2], r[3], r[4], x);
    Pair160<J + 1>(l[4], l[0], l[1], l[2], l[3], r[4], r[0], r[1], r[2], r[3], x);
    Pair160<J + 2>(l[3], l[4], l[0], l[1], l[2], r[3], r[4], r[0], r[1], r[2], x);
    Pair160<J + 3>(l[2], l[3], l[4], l[0], l[1], r[2], r[3], r[4], r[0], r[1], x);
    Pair160<J + 4>(l[1], l[2], l[3], l[4], l[0], r[1], r[2], r[3], r[4], r[0], x);
}

template <std::size_t J>
RIPEMD_INLINE void Cycle128(std::uint32_t (&l)[4], std::uint32_t (&r)[4], const std::uint32_t (&x)[16])
{
    Step128<J, false>(l[0], l[1], l[2], l[3], x);
    Step128<J, true>(r[0], r[1], r[2], r[3], x);
    Step128<J + 1, false>(l[3], l[0], l[1], l[2], x);
    Step128<J + 1, true>(r[3], r[0], r[1], r[2], x);
    Step128<J + 2, false>(l[2], l[3], l[0], l[1], x);
    Step128<J + 2, true>(r[2], r[3], r[0], r[1], x);
    Step128<J + 3, false>(l[1], l[2], l[3], l[0], x);
    Step128<J + 3, true>(r[1], r[2], r[3], r[0], x);
}

template <std::size_t... I>
RIPEMD_INLINE void Lines160(
    std::uint32_t (&l)[5], std::uint32_t (&r)[5], const std::uint32_t (&x)[16], std::index_sequence<I...>)
{
    (Cycle160<5 * I>(l, r, x), ...);
}

template <std::size_t... I>
RIPEMD_INLINE void Lines128(
    std::uint32_t (&l)[4], std::uint32_t (&r)[4], const std::uint32_t (&x)[16], std::index_sequence<I...>)
{
    (Cycle128<4 * I>(l, r, x), ...);
}

RIPEMD_INLINE void Compress160(std::uint32_t (&h)[5], const std::uint32_t (&x)[16])
{
    std::uint32_t left[5] = {h[0], h[1], h[2], h[3], h[4]};
    std::uint32_t right[5] = {h[0], h[1], h[2], h[3], h[4]};
    Lines160(left, right, x, std::make_index_sequence<16>{});
    const std::uint32_t t = h[1] + left[2] + right[3];
    h[1] = h[2] + left[3] + right[4];
    h[2] = h[3] + left[4] + right[0];
    h[3] = h[4] + left[0] + right[1];
    h[4] = h[0] + left[1] + right[2];
    h[0] = t;
}

RIPEMD_INLINE void Compress128(std::uint32_t (&h)[4], const std::uint32_t (&x)[16])
{
    std::uint32_t left[4] = {h[0], h[1], h[2], h[3]};
    std::uint32_t right[4] = {h[0], h[1], h[2], h[3]};
    Lines128(left, right, x, std::make_index_sequence<16>{});
    const std::uint32_t t = h[1] + left[2] + right[3];
    h[1] = h[2] + left[3] + right[0];
    h[2] = h[3] + left[0] + right[1];
    h[3] = h[0] + left[1] + right[2];
    h[0] = t;
}

RIPEMD_INLINE void LoadBlock(std::uint32_t (&x)[16], const std::uint8_t* data)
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

void RIPEMDFinal(TRIPEMDContext& context, std::uint16_t selector, std::uint8_t* digest)
{
    // Count is a multiple of 64, so the buffer holds the last n mod 64 bytes;
    // the length field holds eight times n.
    const std::uint32_t n = context.Count + context.Used;
    PadBlocks<64, 8, std::endian::little>(context.Buffer, context.Used, std::uint64_t{n} << 3,
        [&](const std::uint8_t* block, std::size_t count) { Blocks(context.State, block, count, selector); });

    const int words = selector == 160 ? 5 : 4;
    for (int i = 0; i < words; ++i) {
        StoreLE32(digest + 4 * i, context.State[i]);
    }
}

// One block given as words: back to bytes so that the single copy of the
// block function serves these too.
void RIPEMD128Compress(std::uint32_t state[5], const std::uint32_t words[16])
{
    std::uint8_t block[64];
    for (int i = 0; i < 16; ++i) {
        StoreLE32(block + 4 * i, words[i]);
    }
    Blocks128(state, block, 1);
}

void RIPEMD160Compress(std::uint32_t state[5], const std::uint32_t words[16])
{
    std::uint8_t block[64];
    for (int i = 0; i < 16; ++i) {
        StoreLE32(block + 4 * i, words[i]);
    }
    Blocks160(state, block, 1);
}

} // namespace corva::hash
