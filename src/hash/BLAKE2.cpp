/*
 * Computes unkeyed BLAKE2b with a 64-byte digest and BLAKE2s with a 32-byte digest, both from one
 * set of templates whose parameters come from a traits struct. A context is set up by Init, fed by
 * any number of Update calls and closed by Final. Between calls it carries the chaining state, a
 * two-word byte count and a buffer of input not yet compressed. Final pads the buffer and changes
 * the state and count, so the context needs Init again before another message.
 */
#include "BLAKE2.h"

#include "CryptoUtils.h"

#include <algorithm>
#include <cstring>

namespace corva::hash {

namespace {

constexpr std::uint64_t kBLAKE2bIV[8] = {0x6A09E667F3BCC908ULL, 0xBB67AE8584CAA73BULL, 0x3C6EF372FE94F82BULL,
    0xA54FF53A5F1D36F1ULL, 0x510E527FADE682D1ULL, 0x9B05688C2B3E6C1FULL, 0x1F83D9ABFB41BD6BULL, 0x5BE0CD19137E2179ULL};

// Each word is the upper half of the matching 64-bit word above.
constexpr std::uint32_t kBLAKE2sIV[8]
    = {0x6A09E667U, 0xBB67AE85U, 0x3C6EF372U, 0xA54FF53AU, 0x510E527FU, 0x9B05688CU, 0x1F83D9ABU, 0x5BE0CD19U};

// clang-format off
constexpr std::uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};
// clang-format on

// The two variants differ in word size, rotations and round count only.
struct TBig {
    using TWord = std::uint64_t;
    static constexpr unsigned R1 = 32, R2 = 24, R3 = 16, R4 = 63;
    // Twelve rounds use every row of kSigma, whose last two rows repeat the first two; the ten
    // rounds of TSmall stop before the repeats.
    static constexpr int Rounds = 12;
    static constexpr const TWord* IV = kBLAKE2bIV;
    static TWord Load(const std::uint8_t* p) { return LoadLE64(p); }
    static void Store(std::uint8_t* p, TWord v) { StoreLE64(p, v); }
};

struct TSmall {
    using TWord = std::uint32_t;
    static constexpr unsigned R1 = 16, R2 = 12, R3 = 8, R4 = 7;
    static constexpr int Rounds = 10;
    static constexpr const TWord* IV = kBLAKE2sIV;
    static TWord Load(const std::uint8_t* p) { return LoadLE32(p); }
    static void Store(std::uint8_t* p, TWord v) { StoreLE32(p, v); }
};

template <typename TWord> constexpr TWord RotR(TWord x, unsigned n)
{
    return std::rotr(x, static_cast<int>(n));
}

// Mixes one block of 16 words into state. The count must already include this block's message
// bytes, so callers run AddCount first.
template <typename V>
void Compress(typename V::TWord state[8], const std::uint8_t* block, const typename V::TWord count[2], bool last)
{
    using TWord = typename V::TWord;
    TWord m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = V::Load(block + i * sizeof(TWord));
    }
    TWord v[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = state[i];
        v[i + 8] = V::IV[i];
    }
    v[12] ^= count[0];
    v[13] ^= count[1];
    // Inverting this word makes a last block hash differently from the same block in mid-message.
    if (last) {
        v[14] = ~v[14];
    }
    // Additions wrap at the word size, as the algorithm requires. The order matters, since each
    // line uses the result of the one before.
    const auto g = [&v](int a, int b, int c, int d, TWord x, TWord y) {
        v[a] = v[a] + v[b] + x;
        v[d] = RotR<TWord>(v[d] ^ v[a], V::R1);
        v[c] = v[c] + v[d];
        v[b] = RotR<TWord>(v[b] ^ v[c], V::R2);
        v[a] = v[a] + v[b] + y;
        v[d] = RotR<TWord>(v[d] ^ v[a], V::R3);
        v[c] = v[c] + v[d];
        v[b] = RotR<TWord>(v[b] ^ v[c], V::R4);
    };
    for (int r = 0; r < V::Rounds; ++r) {
        const std::uint8_t* s = kSigma[r];
        // Four calls mix the columns of the 4 x 4 matrix v, the next four its diagonals. In round
        // 1 the first call takes m[14] and m[10].
        g(0, 4, 8, 12, m[s[0]], m[s[1]]);
        g(1, 5, 9, 13, m[s[2]], m[s[3]]);
        g(2, 6, 10, 14, m[s[4]], m[s[5]]);
        g(3, 7, 11, 15, m[s[6]], m[s[7]]);
        g(0, 5, 10, 15, m[s[8]], m[s[9]]);
        g(1, 6, 11, 12, m[s[10]], m[s[11]]);
        g(2, 7, 8, 13, m[s[12]], m[s[13]]);
        g(3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    for (int i = 0; i < 8; ++i) {
        state[i] ^= v[i] ^ v[i + 8];
    }
}

// The digest length enters the first state word: 64 gives 0x01010040, 32 gives 0x01010020.
template <typename V, typename TContext> void Init(TContext& context, unsigned digestBytes)
{
    for (int i = 0; i < 8; ++i) {
        context.State[i] = V::IV[i];
    }
    // Parameter block: digest length, no key, fan-out 1, depth 1.
    context.State[0] ^= 0x01010000U ^ digestBytes;
    context.Count[0] = 0;
    context.Count[1] = 0;
    context.Used = 0;
}

template <typename V, typename TContext> void AddCount(TContext& context, std::size_t bytes)
{
    using TWord = typename V::TWord;
    context.Count[0] += static_cast<TWord>(bytes);
    // A wrapped sum is smaller than what was added: with 32-bit words, 0xFFFFFFC0 + 64 gives 0, so
    // the high word takes the carry.
    if (context.Count[0] < static_cast<TWord>(bytes)) {
        ++context.Count[1];
    }
}

template <typename V, typename TContext> void Update(TContext& context, const std::uint8_t* data, std::size_t length)
{
    constexpr std::size_t kBlock = sizeof context.Buffer;
    // The last block is compressed with the final flag, so a full block
    // waits in Buffer until more input shows it was not the last.
    while (length > 0) {
        if (context.Used == kBlock) {
            AddCount<V>(context, kBlock);
            Compress<V>(context.State, context.Buffer, context.Count, false);
            context.Used = 0;
        }
        if (context.Used == 0) {
            // Strictly greater, so 1 to kBlock bytes always remain for the buffer. With 128-byte
            // blocks and an empty buffer, 300 bytes compress two blocks and keep 44, while 256
            // compress one and keep 128.
            while (length > kBlock) {
                AddCount<V>(context, kBlock);
                Compress<V>(context.State, data, context.Count, false);
                data += kBlock;
                length -= kBlock;
            }
        }
        // With 100 of 128 bytes used and 50 arriving, 28 fill the buffer; the next pass compresses
        // it and stores the other 22.
        const std::size_t take = std::min<std::size_t>(length, kBlock - context.Used);
        std::memcpy(context.Buffer + context.Used, data, take);
        context.Used += take;
        data += take;
        length -= take;
    }
}

template <typename V, typename TContext> void Final(TContext& context, std::uint8_t* digest, std::size_t digestBytes)
{
    using TWord = typename V::TWord;
    // Counts only real message bytes, not the zero padding. Used is 0 here only for an empty
    // message, which still compresses one zero block.
    AddCount<V>(context, context.Used);
    std::memset(context.Buffer + context.Used, 0, sizeof context.Buffer - context.Used);
    Compress<V>(context.State, context.Buffer, context.Count, true);
    // Writes whole words only, so digestBytes must be a multiple of the word size; both callers
    // get all eight state words.
    for (std::size_t i = 0; i < digestBytes / sizeof(TWord); ++i) {
        V::Store(digest + i * sizeof(TWord), context.State[i]);
    }
}

} // namespace

void BLAKE2bInit(TBLAKE2bContext& context)
{
    Init<TBig>(context, 64);
}

void BLAKE2bUpdate(TBLAKE2bContext& context, const std::uint8_t* data, std::size_t length)
{
    Update<TBig>(context, data, length);
}

// The array bound is not enforced: digest must have room for 64 bytes.
void BLAKE2bFinal(TBLAKE2bContext& context, std::uint8_t digest[64])
{
    Final<TBig>(context, digest, 64);
}

void BLAKE2sInit(TBLAKE2sContext& context)
{
    Init<TSmall>(context, 32);
}

void BLAKE2sUpdate(TBLAKE2sContext& context, const std::uint8_t* data, std::size_t length)
{
    Update<TSmall>(context, data, length);
}

void BLAKE2sFinal(TBLAKE2sContext& context, std::uint8_t digest[32])
{
    Final<TSmall>(context, digest, 32);
}

} // namespace corva::hash
