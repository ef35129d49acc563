/*
 * Computes the 64-bit and 128-bit XXH3 hashes, unseeded, from input that arrives in pieces. Update
 * gathers bytes in the context's buffer and, once more input follows them, folds them as 64-byte
 * stripes into eight accumulators through the path chosen for this processor. The final functions
 * hash a total of up to 240 bytes straight from the buffer with formulas chosen by length; beyond
 * that they finish the stripes on a copy and merge the accumulators. XXH3Init must run before the
 * first update.
 */
#include "XXH3.h"

#include "CryptoUtils.h"

#include <algorithm>
#include <cstring>

namespace corva::hash {

namespace {

// All of these are odd, so multiplying by one modulo 2^64 can be undone and maps no two values to
// the same result.
constexpr std::uint32_t kPrime32_1 = 0x9E3779B1U;
constexpr std::uint32_t kPrime32_2 = 0x85EBCA77U;
constexpr std::uint32_t kPrime32_3 = 0xC2B2AE3DU;
constexpr std::uint64_t kPrime64_1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime64_2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime64_3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime64_4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime64_5 = 0x27D4EB2F165667C5ULL;
constexpr std::uint64_t kPrimeMx1 = 0x165667919E3779F9ULL;
constexpr std::uint64_t kPrimeMx2 = 0x9FB21C651E98DF25ULL;

// clang-format off
constexpr std::uint8_t kSecret[192] = {
    0xb8, 0xfe, 0x6c, 0x39, 0x23, 0xa4, 0x4b, 0xbe, 0x7c, 0x01, 0x81, 0x2c, 0xf7, 0x21, 0xad, 0x1c,
    0xde, 0xd4, 0x6d, 0xe9, 0x83, 0x90, 0x97, 0xdb, 0x72, 0x40, 0xa4, 0xa4, 0xb7, 0xb3, 0x67, 0x1f,
    0xcb, 0x79, 0xe6, 0x4e, 0xcc, 0xc0, 0xe5, 0x78, 0x82, 0x5a, 0xd0, 0x7d, 0xcc, 0xff, 0x72, 0x21,
    0xb8, 0x08, 0x46, 0x74, 0xf7, 0x43, 0x24, 0x8e, 0xe0, 0x35, 0x90, 0xe6, 0x81, 0x3a, 0x26, 0x4c,
    0x3c, 0x28, 0x52, 0xbb, 0x91, 0xc3, 0x00, 0xcb, 0x88, 0xd0, 0x65, 0x8b, 0x1b, 0x53, 0x2e, 0xa3,
    0x71, 0x64, 0x48, 0x97, 0xa2, 0x0d, 0xf9, 0x4e, 0x38, 0x19, 0xef, 0x46, 0xa9, 0xde, 0xac, 0xd8,
    0xa8, 0xfa, 0x76, 0x3f, 0xe3, 0x9c, 0x34, 0x3f, 0xf9, 0xdc, 0xbb, 0xc7, 0xc7, 0x0b, 0x4f, 0x1d,
    0x8a, 0x51, 0xe0, 0x4b, 0xcd, 0xb4, 0x59, 0x31, 0xc8, 0x9f, 0x7e, 0xc9, 0xd9, 0x78, 0x73, 0x64,
    0xea, 0xc5, 0xac, 0x83, 0x34, 0xd3, 0xeb, 0xc3, 0xc5, 0x81, 0xa0, 0xff, 0xfa, 0x13, 0x63, 0xeb,
    0x17, 0x0d, 0xdd, 0x51, 0xb7, 0xf0, 0xda, 0x49, 0xd3, 0x16, 0x55, 0x26, 0x29, 0xd4, 0x68, 0x9e,
    0x2b, 0x16, 0xbe, 0x58, 0x7d, 0x47, 0xa1, 0xfc, 0x8f, 0xf8, 0xb8, 0xd1, 0x7a, 0xd0, 0x31, 0xce,
    0x45, 0xcb, 0x3a, 0x8f, 0x95, 0x16, 0x04, 0x28, 0xaf, 0xd7, 0xfb, 0xca, 0xbb, 0x4b, 0x40, 0x7e,
};
// clang-format on

constexpr std::size_t kStripe = 64;
// (192 - 64) / 8 = 16. The last stripe of a block takes its key at offset 120 and reads up to byte
// 184, still inside the secret.
constexpr std::size_t kStripesPerBlock = (sizeof kSecret - kStripe) / 8;
// The first 64 bytes of the buffer are set aside for the stripe before the waiting bytes, which a
// short tail needs to fill up its last stripe.
constexpr std::size_t kWaiting = sizeof(TXXH3Context::Buffer) - kStripe;
// The waiting area must hold at least this much, or a short input could reach the accumulators
// before its total length is known.
constexpr std::size_t kShortMax = 240;
static_assert(kWaiting % kStripe == 0 && kWaiting >= kShortMax);

struct TU128 {
    std::uint64_t Low;
    std::uint64_t High;
};

TU128 Multiply(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ using TUInt128 = unsigned __int128;
    const TUInt128 product = static_cast<TUInt128>(a) * b;
    return {static_cast<std::uint64_t>(product), static_cast<std::uint64_t>(product >> 64)};
#else
    const std::uint64_t aLow = a & 0xFFFFFFFFU, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFU, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    // Cannot overflow: the largest sum is 2 * (2^32 - 1) + (2^32 - 1)^2, which is exactly 2^64 -
    // 1.
    const std::uint64_t cross = (lowLow >> 32) + (highLow & 0xFFFFFFFFU) + lowHigh;
    return {(cross << 32) | (lowLow & 0xFFFFFFFFU), aHigh * bHigh + (highLow >> 32) + (cross >> 32)};
#endif
}

std::uint64_t MultiplyFold(std::uint64_t a, std::uint64_t b)
{
    const TU128 product = Multiply(a, b);
    return product.Low ^ product.High;
}

std::uint64_t XorShift(std::uint64_t h, unsigned shift)
{
    return h ^ (h >> shift);
}

// The stronger finish with two multiplications, used where the input is at most three bytes.
std::uint64_t Avalanche64(std::uint64_t h)
{
    h = XorShift(h, 33) * kPrime64_2;
    h = XorShift(h, 29) * kPrime64_3;
    return XorShift(h, 32);
}

std::uint64_t Avalanche(std::uint64_t h)
{
    h = XorShift(h, 37) * kPrimeMx1;
    return XorShift(h, 32);
}

std::uint64_t RotL64(std::uint64_t x, int n)
{
    return std::rotl(x, n);
}

std::uint64_t Secret64(std::size_t offset)
{
    return LoadLE64(kSecret + offset);
}

std::uint32_t Secret32(std::size_t offset)
{
    return LoadLE32(kSecret + offset);
}

// Uses 16 bytes of input and 16 of the secret. The seed is added to one key and subtracted from
// the other; the callers here pass 0.
std::uint64_t Mix16(const std::uint8_t* in, std::size_t secret, std::uint64_t seed)
{
    return MultiplyFold(LoadLE64(in) ^ (Secret64(secret) + seed), LoadLE64(in + 8) ^ (Secret64(secret + 8) - seed));
}

// --- 64-bit result of inputs up to 240 bytes ---------------------------------

std::uint64_t Short64(const std::uint8_t* in, std::size_t len)
{
    if (len == 0) {
        return Avalanche64(Secret64(56) ^ Secret64(64));
    }
    if (len <= 3) {
        // The three picks cover one to three bytes without a branch: length 1 takes byte 0 three
        // times, length 2 takes bytes 0, 1, 1 and length 3 takes 0, 1, 2. The length fills the
        // remaining byte, which keeps "a" apart from "aa".
        const std::uint32_t combined = (static_cast<std::uint32_t>(in[0]) << 16)
            | (static_cast<std::uint32_t>(in[len >> 1]) << 24) | in[len - 1] | (static_cast<std::uint32_t>(len) << 8);
        return Avalanche64(combined ^ static_cast<std::uint64_t>(Secret32(0) ^ Secret32(4)));
    }
    if (len <= 8) {
        // Two four-byte reads that overlap below eight bytes: length 5 puts bytes 1-4 in the low
        // half and bytes 0-3 in the high half.
        const std::uint64_t input = LoadLE32(in + len - 4) + (static_cast<std::uint64_t>(LoadLE32(in)) << 32);
        std::uint64_t h = input ^ (Secret64(8) ^ Secret64(16));
        h ^= RotL64(h, 49) ^ RotL64(h, 24);
        h *= kPrimeMx2;
        h ^= (h >> 35) + len;
        h *= kPrimeMx2;
        return XorShift(h, 28);
    }
    if (len <= 16) {
        const std::uint64_t low = LoadLE64(in) ^ (Secret64(24) ^ Secret64(32));
        // Ends at the last byte and overlaps the first read below 16 bytes, so nothing past the
        // input is touched.
        const std::uint64_t high = LoadLE64(in + len - 8) ^ (Secret64(40) ^ Secret64(48));
        return Avalanche(len + ByteSwap64(low) + high + MultiplyFold(low, high));
    }
    std::uint64_t acc = len * kPrime64_1;
    if (len <= 128) {
        // Pairs from both ends, more of them the longer the input.
        const std::size_t pairs = (len - 1) / 32;
        // Length 17 runs once, over bytes 0-15 and 1-16; length 128 runs four times and covers
        // everything without overlap. The terms are only added, so their order does not matter.
        for (std::size_t i = 0; i <= pairs; ++i) {
            acc += Mix16(in + 16 * i, 32 * i, 0);
            acc += Mix16(in + len - 16 * (i + 1), 32 * i + 16, 0);
        }
        return Avalanche(acc);
    }
    const std::size_t rounds = len / 16;
    for (std::size_t i = 0; i < 8; ++i) {
        acc += Mix16(in + 16 * i, 16 * i, 0);
    }
    acc = Avalanche(acc);
    // Does not run for lengths 129 to 143, where rounds is 8. The secret restarts at offset 3, so
    // these chunks meet other keys than the first eight.
    for (std::size_t i = 8; i < rounds; ++i) {
        acc += Mix16(in + 16 * i, 16 * (i - 8) + 3, 0);
    }
    // The last 16 bytes are mixed whatever the length, which covers a tail that is not a multiple
    // of 16; at 240 they are mixed a second time under another key.
    acc += Mix16(in + len - 16, 136 - 17, 0);
    return Avalanche(acc);
}

// --- 128-bit result of inputs up to 240 bytes --------------------------------

TU128 Mix32(TU128 acc, const std::uint8_t* a, const std::uint8_t* b, std::size_t secret, std::uint64_t seed)
{
    // Each half takes the keyed product of one chunk and the plain sum of the other, so both
    // chunks reach both halves. The xor between additions makes the result depend on the order of
    // calls.
    acc.Low += Mix16(a, secret, seed);
    acc.Low ^= LoadLE64(b) + LoadLE64(b + 8);
    acc.High += Mix16(b, secret + 16, seed);
    acc.High ^= LoadLE64(a) + LoadLE64(a + 8);
    return acc;
}

TU128 Finish128(TU128 acc, std::size_t len)
{
    const std::uint64_t low = acc.Low + acc.High;
    const std::uint64_t high = acc.Low * kPrime64_1 + acc.High * kPrime64_4 + len * kPrime64_2;
    return {Avalanche(low), 0 - Avalanche(high)};
}

TU128 Short128(const std::uint8_t* in, std::size_t len)
{
    if (len == 0) {
        return {Avalanche64(Secret64(64) ^ Secret64(72)), Avalanche64(Secret64(80) ^ Secret64(88))};
    }
    if (len <= 3) {
        const std::uint32_t combined = (static_cast<std::uint32_t>(in[0]) << 16)
            | (static_cast<std::uint32_t>(in[len >> 1]) << 24) | in[len - 1] | (static_cast<std::uint32_t>(len) << 8);
        const std::uint32_t combinedHigh = RotateLeft32(ByteSwap32(combined), 13);
        return {Avalanche64(combined ^ static_cast<std::uint64_t>(Secret32(0) ^ Secret32(4))),
            Avalanche64(combinedHigh ^ static_cast<std::uint64_t>(Secret32(8) ^ Secret32(12)))};
    }
    if (len <= 8) {
        // The first four bytes go in the low half here, the reverse of Short64.
        const std::uint64_t input = LoadLE32(in) + (static_cast<std::uint64_t>(LoadLE32(in + len - 4)) << 32);
        // Adding four times the length keeps the multiplier odd.
        TU128 m = Multiply(input ^ (Secret64(16) ^ Secret64(24)), kPrime64_1 + (len << 2));
        m.High += m.Low << 1;
        m.Low ^= m.High >> 3;
        m.Low = XorShift(m.Low, 35) * kPrimeMx2;
        m.Low = XorShift(m.Low, 28);
        return {m.Low, Avalanche(m.High)};
    }
    if (len <= 16) {
        const std::uint64_t flipLow = Secret64(32) ^ Secret64(40);
        const std::uint64_t flipHigh = Secret64(48) ^ Secret64(56);
        const std::uint64_t low = LoadLE64(in);
        std::uint64_t high = LoadLE64(in + len - 8);
        TU128 m = Multiply(low ^ high ^ flipLow, kPrime64_1);
        m.Low += static_cast<std::uint64_t>(len - 1) << 54;
        high ^= flipHigh;
        // Same as multiplying the low 32 bits of high by kPrime32_2 and leaving its upper part in
        // place, then adding the result.
        m.High += high + static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) * (kPrime32_2 - 1);
        m.Low ^= ByteSwap64(m.High);
        TU128 h = Multiply(m.Low, kPrime64_2);
        // Completes the low 128 bits of the 128-bit m times kPrime64_2.
        h.High += m.High * kPrime64_2;
        return {Avalanche(h.Low), Avalanche(h.High)};
    }
    TU128 acc{len * kPrime64_1, 0};
    if (len <= 128) {
        const std::size_t pairs = (len - 1) / 32;
        // Runs from the innermost pair outwards. Unlike the sum in Short64, this order is part of
        // the result.
        for (std::size_t i = pairs + 1; i > 0; --i) {
            const std::size_t k = i - 1;
            acc = Mix32(acc, in + 16 * k, in + len - 16 * (k + 1), 32 * k, 0);
        }
        return Finish128(acc, len);
    }
    const std::size_t rounds = len / 32;
    for (std::size_t i = 0; i < 4; ++i) {
        acc = Mix32(acc, in + 32 * i, in + 32 * i + 16, 32 * i, 0);
    }
    acc = {Avalanche(acc.Low), Avalanche(acc.High)};
    for (std::size_t i = 4; i < rounds; ++i) {
        acc = Mix32(acc, in + 32 * i, in + 32 * i + 16, 3 + 32 * (i - 4), 0);
    }
    // The last 16 bytes come first and the 16 before them second, the opposite of the loops above;
    // swapping them changes the hash.
    acc = Mix32(acc, in + len - 16, in + len - 32, 136 - 17 - 16, 0);
    return Finish128(acc, len);
}

// --- Longer inputs: stripes into eight accumulators --------------------------

constexpr TCpuFeatures kAvx2Needs{.Avx2 = true};

constexpr TCodePath<TXXH3Accumulate> kXXH3Paths[] = {
    {"portable", {}, XXH3AccumulatePortable},
#if defined(CORVA_HASH_X86)
    {"avx2", kAvx2Needs, XXH3AccumulateAvx2},
#endif
};

void AccumulateStripe(std::uint64_t acc[8], const std::uint8_t* in, const std::uint8_t* secret)
{
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint64_t value = LoadLE64(in + 8 * i);
        const std::uint64_t keyed = value ^ LoadLE64(secret + 8 * i);
        // The unkeyed word goes to the neighbouring lane (0 with 1, 2 with 3), so it still counts
        // when half of the keyed word is zero and the product vanishes.
        acc[i ^ 1] += value;
        acc[i] += static_cast<std::uint64_t>(static_cast<std::uint32_t>(keyed)) * (keyed >> 32);
    }
}

void Scramble(std::uint64_t acc[8])
{
    for (std::size_t i = 0; i < 8; ++i) {
        acc[i] = (XorShift(acc[i], 47) ^ Secret64(sizeof kSecret - kStripe + 8 * i)) * kPrime32_1;
    }
}

// Stripes that more input follows, the block's secret offset advancing by
// eight bytes a stripe and a scramble closing each block.
void AccumulateStripes(TXXH3Context& context, const std::uint8_t* in, std::size_t stripes)
{
    const TXXH3Accumulate accumulate = ActiveXXH3Path().Function;
    while (stripes > 0) {
        // Stops at the block's end so that the scramble falls between the right stripes: with 14
        // stripes done and 5 to add, it runs 2, scrambles, then runs 3. StripesInBlock stays below
        // 16 between calls, so run is at least 1.
        const std::size_t run = std::min<std::size_t>(stripes, kStripesPerBlock - context.StripesInBlock);
        accumulate(context.Acc, in, kSecret + 8 * context.StripesInBlock, run);
        in += kStripe * run;
        stripes -= run;
        context.StripesInBlock += run;
        if (context.StripesInBlock == kStripesPerBlock) {
            Scramble(context.Acc);
            context.StripesInBlock = 0;
        }
    }
}

std::uint64_t MergeAccumulators(const std::uint64_t acc[8], std::size_t secret, std::uint64_t start)
{
    std::uint64_t result = start;
    for (std::size_t i = 0; i < 4; ++i) {
        // Four pairs use 64 bytes of the secret from the given offset, so the offset may be at
        // most 128.
        result += MultiplyFold(acc[2 * i] ^ Secret64(secret + 16 * i), acc[2 * i + 1] ^ Secret64(secret + 16 * i + 8));
    }
    return Avalanche(result);
}

// The accumulators once the waiting bytes are in, the last stripe being the
// input's last 64 bytes whatever stripes came before.
void FinalAccumulators(const TXXH3Context& context, std::uint64_t acc[8])
{
    // Working on a copy leaves the caller's context as it was, so a digest can be taken and
    // updating can go on.
    TXXH3Context copy = context;
    const std::uint8_t* waiting = copy.Buffer + kStripe;
    // Used is at least 1 here. The minus one holds back a full last stripe: 64 waiting bytes give
    // no stripes, 130 give two.
    AccumulateStripes(copy, waiting, (copy.Used - 1) / kStripe);
    // With fewer than 64 bytes waiting, this starts inside the saved stripe: 10 waiting bytes are
    // preceded by its last 54. The key at offset 121 is one that no ordinary stripe uses.
    AccumulateStripe(copy.Acc, waiting + copy.Used - kStripe, kSecret + sizeof kSecret - kStripe - 7);
    std::memcpy(acc, copy.Acc, sizeof copy.Acc);
}

} // namespace

std::span<const TCodePath<TXXH3Accumulate>> XXH3Paths()
{
    return kXXH3Paths;
}

const TCodePath<TXXH3Accumulate>& ActiveXXH3Path()
{
    static const TCodePath<TXXH3Accumulate>& active = ChoosePath(XXH3Paths(), UsableCpuFeatures());
    return active;
}

// Does no scrambling and keeps no position, so the caller must end a run at the block boundary.
// Each path has to give the same accumulators.
void XXH3AccumulatePortable(
    std::uint64_t acc[8], const std::uint8_t* data, const std::uint8_t* secret, std::size_t stripes)
{
    for (std::size_t s = 0; s < stripes; ++s) {
        AccumulateStripe(acc, data + kStripe * s, secret + 8 * s);
    }
}

void XXH3Init(TXXH3Context& context)
{
    constexpr std::uint64_t kAccInit[8]
        = {kPrime32_3, kPrime64_1, kPrime64_2, kPrime64_3, kPrime64_4, kPrime32_2, kPrime64_5, kPrime32_1};
    // The buffer needs no clearing, because its bytes are read as input only after an update has
    // written them.
    std::memcpy(context.Acc, kAccInit, sizeof kAccInit);
    context.Total = 0;
    context.StripesInBlock = 0;
    context.Used = 0;
}

void XXH3Update(TXXH3Context& context, const std::uint8_t* data, std::size_t length)
{
    context.Total += length;
    std::uint8_t* waiting = context.Buffer + kStripe;
    // Waiting bytes are accumulated only once more input follows them: the
    // last stripe, and a short input as a whole, are hashed differently.
    while (length > 0) {
        if (context.Used == kWaiting) {
            AccumulateStripes(context, waiting, kWaiting / kStripe);
            // Keeps the newest accumulated stripe in front of the waiting area before new bytes
            // overwrite it.
            std::memcpy(context.Buffer, waiting + kWaiting - kStripe, kStripe);
            context.Used = 0;
        }
        if (context.Used == 0 && length > kWaiting) {
            // Long input skips the buffer, but 1 to 64 bytes always stay behind: 1000 bytes give
            // 15 stripes and leave 40, while 1024 also give 15 and leave 64.
            const std::size_t stripes = (length - 1) / kStripe;
            AccumulateStripes(context, data, stripes);
            data += stripes * kStripe;
            length -= stripes * kStripe;
            std::memcpy(context.Buffer, data - kStripe, kStripe);
        }
        const std::size_t take = std::min<std::size_t>(length, kWaiting - context.Used);
        std::memcpy(waiting + context.Used, data, take);
        context.Used += take;
        data += take;
        length -= take;
    }
}

void XXH3_64Final(TXXH3Context& context, std::uint8_t digest[8])
{
    std::uint64_t h;
    if (context.Total <= kShortMax) {
        // A total this small never left the waiting area, so Used equals the whole length and the
        // input lies there in one piece.
        h = Short64(context.Buffer + kStripe, context.Used);
    } else {
        std::uint64_t acc[8];
        FinalAccumulators(context, acc);
        h = MergeAccumulators(acc, 11, context.Total * kPrime64_1);
    }
    StoreBE64(digest, h);
}

void XXH3_128Final(TXXH3Context& context, std::uint8_t digest[16])
{
    TU128 h;
    if (context.Total <= kShortMax) {
        h = Short128(context.Buffer + kStripe, context.Used);
    } else {
        std::uint64_t acc[8];
        FinalAccumulators(context, acc);
        h.Low = MergeAccumulators(acc, 11, context.Total * kPrime64_1);
        // The high half merges the same accumulators with the secret from offset 117 and a
        // different start value, so it does not repeat the low half.
        h.High = MergeAccumulators(acc, sizeof kSecret - kStripe - 11, ~(context.Total * kPrime64_2));
    }
    // The high half goes first, so the digest reads as one 128-bit big-endian number.
    StoreBE64(digest, h.High);
    StoreBE64(digest + 8, h.Low);
}

} // namespace corva::hash
