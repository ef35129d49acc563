/*
 * Computes MD2, MD4 and MD5 digests, each 16 bytes long, from input that may arrive in pieces of
 * any size. MD2 has its own context and works on 16-byte blocks: whole blocks go through an
 * unrolled path, stray bytes through a byte-at-a-time path, and both leave the same state behind.
 * MD4 and MD5 differ only in their block transform, which the caller passes to a shared update and
 * finaliser. The order of calls is init, any number of updates, then final, which writes the
 * digest and zeroes the context.
 */
#include "MD.h"

#include "CryptoUtils.h"

#include <array>
#include <cstring>

namespace corva::hash {

namespace {

// The MD2 substitution: a permutation of 0..255 built from the digits of pi.
// clang-format off
constexpr std::array<std::uint8_t, 256> kPiSubst{
    41, 46, 67, 201, 162, 216, 124, 1, 61, 54, 84, 161, 236, 240, 6, 19,
    98, 167, 5, 243, 192, 199, 115, 140, 152, 147, 43, 217, 188, 76, 130, 202,
    30, 155, 87, 60, 253, 212, 224, 22, 103, 66, 111, 24, 138, 23, 229, 18,
    190, 78, 196, 214, 218, 158, 222, 73, 160, 251, 245, 142, 187, 47, 238, 122,
    169, 104, 121, 145, 21, 178, 7, 63, 148, 194, 16, 137, 11, 34, 95, 33,
    128, 127, 93, 154, 90, 144, 50, 39, 53, 62, 204, 231, 191, 247, 151, 3,
    255, 25, 48, 179, 72, 165, 181, 209, 215, 94, 146, 42, 172, 86, 170, 198,
    79, 184, 56, 210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4, 241,
    69, 157, 112, 89, 100, 113, 135, 32, 134, 91, 207, 101, 230, 45, 168, 2,
    27, 96, 37, 173, 174, 176, 185, 246, 28, 70, 97, 105, 52, 64, 126, 15,
    85, 71, 163, 35, 221, 81, 175, 58, 195, 92, 249, 206, 186, 197, 234, 38,
    44, 83, 13, 110, 133, 40, 132, 9, 211, 223, 205, 244, 65, 129, 77, 82,
    106, 220, 55, 200, 108, 193, 171, 250, 36, 225, 123, 8, 12, 189, 177, 74,
    120, 136, 149, 139, 227, 99, 232, 109, 233, 203, 213, 254, 59, 0, 29, 57,
    242, 239, 183, 14, 102, 88, 208, 228, 166, 119, 114, 248, 235, 117, 75, 10,
    49, 68, 80, 180, 143, 237, 31, 26, 219, 153, 141, 51, 159, 17, 131, 20,
};
// clang-format on

constexpr bool IsPermutation(const std::array<std::uint8_t, 256>& table)
{
    // The table has 256 entries and a byte has 256 values, so if no value repeats, each one occurs
    // exactly once.
    std::array<bool, 256> seen{};
    for (const std::uint8_t v : table) {
        if (seen[v]) {
            return false;
        }
        seen[v] = true;
    }
    return true;
}

// A mistyped entry that repeats another value stops the build. Two entries swapped with each other
// would still pass.
static_assert(IsPermutation(kPiSubst));

// Sizes the wrapped table and drives the loop in MD2Byte. The rounds in MD2Block are written out
// by hand and must agree with it.
constexpr int kMD2Rounds = 18;

// The substitution repeated past 255, so that round j's first lookup S[(t + j) mod 256]
// becomes a lookup at t + j with the offset folded into the address.
constexpr std::array<std::uint8_t, 256 + kMD2Rounds> MakeWrappedSubst()
{
    std::array<std::uint8_t, 256 + kMD2Rounds> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Entry 256 repeats entry 0, and so on. With t = 250 and j = 10 the lookup at 260 gives
        // kPiSubst[4], which is 162, just as (250 + 10) mod 256 would.
        t[i] = kPiSubst[i & 0xFFU];
    }
    return t;
}

// The largest index used is 255 + 16 = 271, inside the 274 entries.
constexpr auto kWrappedSubst = MakeWrappedSubst();

// Compresses one whole 16-byte block: checksum, then 18 rounds over the 48 bytes.
// The lookup chain through t is serial, so its length sets the speed: the bytes
// are held widened to 32 bits, which keeps every value below 256 without a
// zero-extension between a lookup and the next, and every step is written out.
inline void MD2Block(TMD2Context& context, const std::uint8_t* block)
{
    const std::uint8_t* const s = kWrappedSubst.data();

    // The block goes straight in without looking at Count, so callers must have no partial block
    // pending. L is the last checksum byte of the previous block, which chains the checksum across
    // blocks.
    unsigned l = context.L;
    for (int n = 0; n < 16; ++n) {
        // Both operands of the index are below 256, so it stays in the table. On a fresh context a
        // first byte of 0 looks up s[0] and makes C[0] 41.
        l = context.C[n] ^ s[block[n] ^ l];
        context.C[n] = static_cast<std::uint8_t>(l);
    }
    // MD2Byte may take the next byte, and it continues the chain from here.
    context.L = static_cast<std::uint8_t>(l);

    // Three parts of 16: the old state, the block, and the XOR of the two.
    std::uint32_t x[48];
    for (int n = 0; n < 16; ++n) {
        x[n] = context.X[n];
        x[16 + n] = block[n];
        x[32 + n] = block[n] ^ context.X[n];
    }

    unsigned t = 0;
    // clang-format off
#define CORVA_MD2_STEP(k) t = x[k] ^= s[t]
#define CORVA_MD2_STEP8(k) \
    CORVA_MD2_STEP(k); CORVA_MD2_STEP((k) + 1); CORVA_MD2_STEP((k) + 2); CORVA_MD2_STEP((k) + 3); \
    CORVA_MD2_STEP((k) + 4); CORVA_MD2_STEP((k) + 5); CORVA_MD2_STEP((k) + 6); CORVA_MD2_STEP((k) + 7)
    // The number added to t after a round is folded into the first lookup of the next.
#define CORVA_MD2_ROUND(j) \
    t = x[0] ^= s[t + (j)]; \
    CORVA_MD2_STEP(1); CORVA_MD2_STEP(2); CORVA_MD2_STEP(3); CORVA_MD2_STEP(4); \
    CORVA_MD2_STEP(5); CORVA_MD2_STEP(6); CORVA_MD2_STEP(7); \
    CORVA_MD2_STEP8(8); CORVA_MD2_STEP8(16); CORVA_MD2_STEP8(24); \
    CORVA_MD2_STEP8(32); CORVA_MD2_STEP8(40)
    // clang-format on

    CORVA_MD2_ROUND(0);
    // Offset 0 appears twice: the first round has nothing before it, and the number added after
    // round 0 is 0. From then on the offset is one less than the round number, so the eighteenth
    // round uses 16. The 17 that MD2Byte adds after its last round never reaches a lookup, so it
    // has no counterpart here.
    CORVA_MD2_ROUND(0);
    CORVA_MD2_ROUND(1);
    CORVA_MD2_ROUND(2);
    CORVA_MD2_ROUND(3);
    CORVA_MD2_ROUND(4);
    CORVA_MD2_ROUND(5);
    CORVA_MD2_ROUND(6);
    CORVA_MD2_ROUND(7);
    CORVA_MD2_ROUND(8);
    CORVA_MD2_ROUND(9);
    CORVA_MD2_ROUND(10);
    CORVA_MD2_ROUND(11);
    CORVA_MD2_ROUND(12);
    CORVA_MD2_ROUND(13);
    CORVA_MD2_ROUND(14);
    CORVA_MD2_ROUND(15);
    CORVA_MD2_ROUND(16);
#undef CORVA_MD2_ROUND
#undef CORVA_MD2_STEP8
#undef CORVA_MD2_STEP

    // Only the first 16 bytes carry over. The other 32 are rebuilt from the next block, so the
    // context's X[16..47] need not be written.
    for (int n = 0; n < 16; ++n) {
        context.X[n] = static_cast<std::uint8_t>(x[n]);
    }
}

// One byte of an incomplete block; the block is compressed when its last byte arrives.
inline void MD2Byte(TMD2Context& context, std::uint8_t b)
{
    // Count stays in 0..15, so n is a valid index into each 16-byte part.
    const unsigned n = context.Count;
    context.X[16 + n] = b;
    // X[n] is still the state left by the previous block, because the state changes only once the
    // block is full.
    context.X[32 + n] = static_cast<std::uint8_t>(b ^ context.X[n]);
    context.C[n] = static_cast<std::uint8_t>(context.C[n] ^ kPiSubst[b ^ context.L]);
    context.L = context.C[n];
    // Wraps from 15 to 0, so a Count of 0 after a byte means that a block has just been completed.
    context.Count = static_cast<std::uint8_t>((n + 1) & 15U);
    if (context.Count == 0) {
        // The checksum of this block is already in C, so only the mixing remains.
        std::uint8_t x[48];
        std::memcpy(x, context.X, sizeof x);
        unsigned t = 0;
        for (unsigned j = 0; j < kMD2Rounds; ++j) {
            for (auto& v : x) {
                v = static_cast<std::uint8_t>(v ^ kPiSubst[t]);
                t = v;
            }
            // kPiSubst has no wrapped tail, so the sum must be reduced before it is used as an
            // index.
            t = (t + j) & 0xFFU;
        }
        std::memcpy(context.X, x, 16);
    }
}

} // namespace

void MD2Init(TMD2Context& context)
{
    // The remaining 32 bytes of X may stay unset, since MD2Byte writes all of them before it reads
    // them to mix a block.
    std::memset(context.X, 0, 16);
    std::memset(context.C, 0, sizeof context.C);
    context.Count = 0;
    context.L = 0;
}

// Works in three stages. With 10 bytes pending and 40 arriving, 6 bytes complete the open block,
// two whole blocks take 32, and the last 2 are left pending. A length of 0 changes nothing.
void MD2Update(TMD2Context& context, const std::uint8_t* data, std::size_t length)
{
    // Ends when the open block is complete or the input runs out. In the second case the length is
    // 0 and the loops below do nothing, so MD2Block is never reached with bytes pending.
    while (context.Count != 0 && length > 0) {
        MD2Byte(context, *data++);
        --length;
    }
    while (length >= 16) {
        MD2Block(context, data);
        data += 16;
        length -= 16;
    }
    while (length > 0) {
        MD2Byte(context, *data++);
        --length;
    }
}

void MD2Final(TMD2Context& context, std::uint8_t digest[16])
{
    // Ranges from 1 to 16, and each padding byte holds the count itself: 13 pending bytes get
    // three bytes of 3. A message that ends on a block boundary gets a full block of 16s, so
    // padding is always present.
    const unsigned pad = 16U - context.Count;
    std::uint8_t padding[16];
    std::memset(padding, static_cast<int>(pad), sizeof padding);
    // The padding fills the open block exactly, which brings Count back to 0 as MD2Block needs. It
    // also enters the checksum, so the checksum can be taken only after this call.
    MD2Update(context, padding, pad);

    // Feeding the checksum changes it, but each byte is read before it is fed.
    std::uint8_t checksum[16];
    // The copy is required: MD2Block reads its block again to fill x after its first loop has
    // already overwritten C.
    std::memcpy(checksum, context.C, sizeof checksum);
    MD2Block(context, checksum);

    std::memcpy(digest, context.X, 16);
    std::memset(&context, 0, sizeof context);
}

namespace {

// The block loop MD4 and MD5 share: a block's sixteen little-endian words,
// the rounds on a..d, the state added back after each block.
template <typename TRounds>
inline void MDBlocks(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks, TRounds rounds)
{
    // The chaining words stay in locals across all blocks and are written back once at the end.
    // With zero blocks the state is unchanged.
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];

    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            m[i] = LoadLE32(data + 4 * i);
        }
        // The rounds overwrite a..d through references, so the values from before the block are
        // kept for the addition below, which wraps modulo 2^32.
        const std::uint32_t aa = a;
        const std::uint32_t bb = b;
        const std::uint32_t cc = c;
        const std::uint32_t dd = d;

        rounds(a, b, c, d, m);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }

    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

} // namespace

// Round functions in the forms with the shortest dependency chains; the
// message word and constant are added first, off the path through the state.
#define CORVA_MD_F(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
// Bitwise parity: a result bit is 1 when an odd number of the three inputs have it set.
#define CORVA_MD_H(b, c, d) ((b) ^ (c) ^ (d))

// The step macros take m from the lambda they are used in. Round 1 has no additive constant.
#define CORVA_MD4_R1(a, b, c, d, k, s) a = RotateLeft32((a) + m[k] + CORVA_MD_F(b, c, d), s)
// Majority as the sum of two disjoint terms, (c & d) and (b & (c ^ d)): only
// one AND and one add then wait for b, the word computed last.
#define CORVA_MD4_R2(a, b, c, d, k, s)                                                                                 \
    a = RotateLeft32((a) + (m[k] + 0x5A827999U) + ((c) & (d)) + ((b) & ((c) ^ (d))), s)
#define CORVA_MD4_R3(a, b, c, d, k, s) a = RotateLeft32((a) + (m[k] + 0x6ED9EBA1U) + CORVA_MD_H(b, c, d), s)

// Each step overwrites its first argument, and the arguments rotate by one place from line to line
// instead of the values being moved. After four steps the words are back in their roles. Each step
// reads the result of the one before, so the lines cannot be reordered.
void MD4Transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks)
{
    MDBlocks(state, data, blocks,
        [](std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, const std::uint32_t* m) {
            CORVA_MD4_R1(a, b, c, d, 0, 3);
            CORVA_MD4_R1(d, a, b, c, 1, 7);
            CORVA_MD4_R1(c, d, a, b, 2, 11);
            CORVA_MD4_R1(b, c, d, a, 3, 19);
            CORVA_MD4_R1(a, b, c, d, 4, 3);
            CORVA_MD4_R1(d, a, b, c, 5, 7);
            CORVA_MD4_R1(c, d, a, b, 6, 11);
            CORVA_MD4_R1(b, c, d, a, 7, 19);
            CORVA_MD4_R1(a, b, c, d, 8, 3);
            CORVA_MD4_R1(d, a, b, c, 9, 7);
            CORVA_MD4_R1(c, d, a, b, 10, 11);
            CORVA_MD4_R1(b, c, d, a, 11, 19);
            CORVA_MD4_R1(a, b, c, d, 12, 3);
            CORVA_MD4_R1(d, a, b, c, 13, 7);
            CORVA_MD4_R1(c, d, a, b, 14, 11);
            CORVA_MD4_R1(b, c, d, a, 15, 19);

            // Round 2 takes the words in steps of four: 0, 4, 8, 12, then 1, 5, 9, 13, and so on.
            CORVA_MD4_R2(a, b, c, d, 0, 3);
            CORVA_MD4_R2(d, a, b, c, 4, 5);
            CORVA_MD4_R2(c, d, a, b, 8, 9);
            CORVA_MD4_R2(b, c, d, a, 12, 13);
            CORVA_MD4_R2(a, b, c, d, 1, 3);
            CORVA_MD4_R2(d, a, b, c, 5, 5);
            CORVA_MD4_R2(c, d, a, b, 9, 9);
            CORVA_MD4_R2(b, c, d, a, 13, 13);
            CORVA_MD4_R2(a, b, c, d, 2, 3);
            CORVA_MD4_R2(d, a, b, c, 6, 5);
            CORVA_MD4_R2(c, d, a, b, 10, 9);
            CORVA_MD4_R2(b, c, d, a, 14, 13);
            CORVA_MD4_R2(a, b, c, d, 3, 3);
            CORVA_MD4_R2(d, a, b, c, 7, 5);
            CORVA_MD4_R2(c, d, a, b, 11, 9);
            CORVA_MD4_R2(b, c, d, a, 15, 13);

            // Round 3 takes the words by index with its four bits reversed: step 1 (0001) uses
            // word 8 (1000), step 3 (0011) uses word 12 (1100).
            CORVA_MD4_R3(a, b, c, d, 0, 3);
            CORVA_MD4_R3(d, a, b, c, 8, 9);
            CORVA_MD4_R3(c, d, a, b, 4, 11);
            CORVA_MD4_R3(b, c, d, a, 12, 15);
            CORVA_MD4_R3(a, b, c, d, 2, 3);
            CORVA_MD4_R3(d, a, b, c, 10, 9);
            CORVA_MD4_R3(c, d, a, b, 6, 11);
            CORVA_MD4_R3(b, c, d, a, 14, 15);
            CORVA_MD4_R3(a, b, c, d, 1, 3);
            CORVA_MD4_R3(d, a, b, c, 9, 9);
            CORVA_MD4_R3(c, d, a, b, 5, 11);
            CORVA_MD4_R3(b, c, d, a, 13, 15);
            CORVA_MD4_R3(a, b, c, d, 3, 3);
            CORVA_MD4_R3(d, a, b, c, 11, 9);
            CORVA_MD4_R3(c, d, a, b, 7, 11);
            CORVA_MD4_R3(b, c, d, a, 15, 15);
        });
}

#undef CORVA_MD4_R1
#undef CORVA_MD4_R2
#undef CORVA_MD4_R3

// Unlike an MD4 step, this one adds b after the rotation and has a constant t of its own for every
// step.
#define CORVA_MD5_F(a, b, c, d, k, s, t) a = (b) + RotateLeft32((a) + (m[k] + (t)) + CORVA_MD_F(b, c, d), s)
// G(b, c, d) = (b & d) | (c & ~d); the terms are disjoint, so adding them
// separately lets the one that does not involve b start early.
#define CORVA_MD5_G(a, b, c, d, k, s, t) a = (b) + RotateLeft32((a) + (m[k] + (t)) + ((c) & ~(d)) + ((b) & (d)), s)
#define CORVA_MD5_H(a, b, c, d, k, s, t) a = (b) + RotateLeft32((a) + (m[k] + (t)) + CORVA_MD_H(b, c, d), s)
#define CORVA_MD5_I(a, b, c, d, k, s, t) a = (b) + RotateLeft32((a) + (m[k] + (t)) + ((c) ^ ((b) | ~(d))), s)

// Four rounds of sixteen steps, with the same rotation of arguments as in MD4Transform. The
// constant, shift and word index belong to the position of the step, so a line cannot be moved or
// swapped.
void MD5Transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks)
{
    MDBlocks(state, data, blocks,
        [](std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, const std::uint32_t* m) {
            CORVA_MD5_F(a, b, c, d, 0, 7, 0xD76AA478U);
            CORVA_MD5_F(d, a, b, c, 1, 12, 0xE8C7B756U);
            CORVA_MD5_F(c, d, a, b, 2, 17, 0x242070DBU);
            CORVA_MD5_F(b, c, d, a, 3, 22, 0xC1BDCEEEU);
            CORVA_MD5_F(a, b, c, d, 4, 7, 0xF57C0FAFU);
            CORVA_MD5_F(d, a, b, c, 5, 12, 0x4787C62AU);
            CORVA_MD5_F(c, d, a, b, 6, 17, 0xA8304613U);
            CORVA_MD5_F(b, c, d, a, 7, 22, 0xFD469501U);
            CORVA_MD5_F(a, b, c, d, 8, 7, 0x698098D8U);
            CORVA_MD5_F(d, a, b, c, 9, 12, 0x8B44F7AFU);
            CORVA_MD5_F(c, d, a, b, 10, 17, 0xFFFF5BB1U);
            CORVA_MD5_F(b, c, d, a, 11, 22, 0x895CD7BEU);
            CORVA_MD5_F(a, b, c, d, 12, 7, 0x6B901122U);
            CORVA_MD5_F(d, a, b, c, 13, 12, 0xFD987193U);
            CORVA_MD5_F(c, d, a, b, 14, 17, 0xA679438EU);
            CORVA_MD5_F(b, c, d, a, 15, 22, 0x49B40821U);

            // Step i of this round, counted from 0, uses word (1 + 5i) mod 16: 1, 6, 11, 0 and so
            // on.
            CORVA_MD5_G(a, b, c, d, 1, 5, 0xF61E2562U);
            CORVA_MD5_G(d, a, b, c, 6, 9, 0xC040B340U);
            CORVA_MD5_G(c, d, a, b, 11, 14, 0x265E5A51U);
            CORVA_MD5_G(b, c, d, a, 0, 20, 0xE9B6C7AAU);
            CORVA_MD5_G(a, b, c, d, 5, 5, 0xD62F105DU);
            CORVA_MD5_G(d, a, b, c, 10, 9, 0x02441453U);
            CORVA_MD5_G(c, d, a, b, 15, 14, 0xD8A1E681U);
            CORVA_MD5_G(b, c, d, a, 4, 20, 0xE7D3FBC8U);
            CORVA_MD5_G(a, b, c, d, 9, 5, 0x21E1CDE6U);
            CORVA_MD5_G(d, a, b, c, 14, 9, 0xC33707D6U);
            CORVA_MD5_G(c, d, a, b, 3, 14, 0xF4D50D87U);
            CORVA_MD5_G(b, c, d, a, 8, 20, 0x455A14EDU);
            CORVA_MD5_G(a, b, c, d, 13, 5, 0xA9E3E905U);
            CORVA_MD5_G(d, a, b, c, 2, 9, 0xFCEFA3F8U);
            CORVA_MD5_G(c, d, a, b, 7, 14, 0x676F02D9U);
            CORVA_MD5_G(b, c, d, a, 12, 20, 0x8D2A4C8AU);

            // Here the word is (5 + 3i) mod 16: 5, 8, 11, 14, 1 and so on.
            CORVA_MD5_H(a, b, c, d, 5, 4, 0xFFFA3942U);
            CORVA_MD5_H(d, a, b, c, 8, 11, 0x8771F681U);
            CORVA_MD5_H(c, d, a, b, 11, 16, 0x6D9D6122U);
            CORVA_MD5_H(b, c, d, a, 14, 23, 0xFDE5380CU);
            CORVA_MD5_H(a, b, c, d, 1, 4, 0xA4BEEA44U);
            CORVA_MD5_H(d, a, b, c, 4, 11, 0x4BDECFA9U);
            CORVA_MD5_H(c, d, a, b, 7, 16, 0xF6BB4B60U);
            CORVA_MD5_H(b, c, d, a, 10, 23, 0xBEBFBC70U);
            CORVA_MD5_H(a, b, c, d, 13, 4, 0x289B7EC6U);
            CORVA_MD5_H(d, a, b, c, 0, 11, 0xEAA127FAU);
            CORVA_MD5_H(c, d, a, b, 3, 16, 0xD4EF3085U);
            CORVA_MD5_H(b, c, d, a, 6, 23, 0x04881D05U);
            CORVA_MD5_H(a, b, c, d, 9, 4, 0xD9D4D039U);
            CORVA_MD5_H(d, a, b, c, 12, 11, 0xE6DB99E5U);
            CORVA_MD5_H(c, d, a, b, 15, 16, 0x1FA27CF8U);
            CORVA_MD5_H(b, c, d, a, 2, 23, 0xC4AC5665U);

            // Here the word is 7i mod 16: 0, 7, 14, 5 and so on.
            CORVA_MD5_I(a, b, c, d, 0, 6, 0xF4292244U);
            CORVA_MD5_I(d, a, b, c, 7, 10, 0x432AFF97U);
            CORVA_MD5_I(c, d, a, b, 14, 15, 0xAB9423A7U);
            CORVA_MD5_I(b, c, d, a, 5, 21, 0xFC93A039U);
            CORVA_MD5_I(a, b, c, d, 12, 6, 0x655B59C3U);
            CORVA_MD5_I(d, a, b, c, 3, 10, 0x8F0CCC92U);
            CORVA_MD5_I(c, d, a, b, 10, 15, 0xFFEFF47DU);
            CORVA_MD5_I(b, c, d, a, 1, 21, 0x85845DD1U);
            CORVA_MD5_I(a, b, c, d, 8, 6, 0x6FA87E4FU);
            CORVA_MD5_I(d, a, b, c, 15, 10, 0xFE2CE6E0U);
            CORVA_MD5_I(c, d, a, b, 6, 15, 0xA3014314U);
            CORVA_MD5_I(b, c, d, a, 13, 21, 0x4E0811A1U);
            CORVA_MD5_I(a, b, c, d, 4, 6, 0xF7537E82U);
            CORVA_MD5_I(d, a, b, c, 11, 10, 0xBD3AF235U);
            CORVA_MD5_I(c, d, a, b, 2, 15, 0x2AD7D2BBU);
            CORVA_MD5_I(b, c, d, a, 9, 21, 0xEB86D391U);
        });
}

#undef CORVA_MD5_F
#undef CORVA_MD5_G
#undef CORVA_MD5_H
#undef CORVA_MD5_I

#undef CORVA_MD_F
#undef CORVA_MD_H

// Serves MD4 as well, since both start from the same four words. Buffer is left unset because Used
// says how many of its bytes count.
void MD5Init(TMD5Context& context)
{
    context.State[0] = 0x67452301U;
    context.State[1] = 0xEFCDAB89U;
    context.State[2] = 0x98BADCFEU;
    context.State[3] = 0x10325476U;
    context.Count = 0;
    context.Used = 0;
}

// The context does not record which method it is for, so the same transform must be passed to
// every update and to the final call.
void MD5Update(TMD5Context& context, const std::uint8_t* data, std::size_t length, TMD5Transform transform)
{
    FeedBlocks<64>(context.Buffer, context.Used, data, length, [&](const std::uint8_t* blocks, std::size_t count) {
        transform(context.State, blocks, count);
        // Counts bits, 512 per block, and leaves out the bytes still in Buffer. The cast makes the
        // product 64 bits wide.
        context.Count += 8 * 64 * static_cast<std::uint64_t>(count);
    });
}

void MD5Final(TMD5Context& context, TMD5Transform transform, std::uint8_t digest[16])
{
    // The message length is the compressed bits plus the buffered ones: after 100 bytes Count is
    // 512 and Used is 36, giving 512 + 288 = 800. The lambda leaves Count alone, as padding is not
    // part of the length.
    PadBlocks<64, 8, std::endian::little>(context.Buffer, context.Used, context.Count + 8 * context.Used,
        [&](const std::uint8_t* block, std::size_t count) { transform(context.State, block, count); });

    for (int i = 0; i < 4; ++i) {
        StoreLE32(digest + 4 * i, context.State[i]);
    }
    // This clears the starting words too, so the context needs MD5Init before it can take another
    // message.
    std::memset(&context, 0, sizeof context);
}

} // namespace corva::hash
