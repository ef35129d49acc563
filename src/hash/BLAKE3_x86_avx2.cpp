// BLAKE3's chunks eight at a time: lane k of every vector belongs to chunk k,
// so the rounds run as in the portable code, on eight states at once.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// This repeats the declaration in BLAKE3.h, which is not included here, so a change of signature
// must be made in both places.
void BLAKE3HashChunksAvx2(const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint32_t (*cvs)[8]);

namespace {

constexpr std::uint32_t kIV[8]
    = {0x6A09E667U, 0xBB67AE85U, 0x3C6EF372U, 0xA54FF53AU, 0x510E527FU, 0x9B05688CU, 0x1F83D9ABU, 0x5BE0CD19U};

// The message word each round takes in each position: the permutation
// applied round after round.
struct TSchedule {
    std::uint8_t Index[7][16];
};

// Row 1 is the permutation itself, and row 2 is the permutation applied to row 1: its position 0
// takes Index[1][2], which is word 3. The message vectors can then stay where they are through all
// rounds.
constexpr TSchedule MakeSchedule()
{
    constexpr std::uint8_t permutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
    TSchedule schedule{};
    for (std::uint8_t i = 0; i < 16; ++i) {
        schedule.Index[0][i] = i;
    }
    for (int r = 1; r < 7; ++r) {
        for (int i = 0; i < 16; ++i) {
            schedule.Index[r][i] = schedule.Index[r - 1][permutation[i]];
        }
    }
    return schedule;
}

constexpr TSchedule kSchedule = MakeSchedule();

inline __m256i Add(__m256i a, __m256i b)
{
    return _mm256_add_epi32(a, b);
}

inline __m256i Xor(__m256i a, __m256i b)
{
    return _mm256_xor_si256(a, b);
}

inline __m256i Rot16(__m256i x)
{
    // Rotating right by 16 swaps the two halves of each 32-bit word, which a byte shuffle does in
    // one step. The shuffle works within each 128-bit half, so the pattern is given twice.
    const __m256i shuffle = _mm256_setr_epi8(
        2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    return _mm256_shuffle_epi8(x, shuffle);
}

inline __m256i Rot8(__m256i x)
{
    // Byte 1 of each word moves to place 0 and byte 0 to the top, a rotation right by 8.
    const __m256i shuffle = _mm256_setr_epi8(
        1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
    return _mm256_shuffle_epi8(x, shuffle);
}

// For distances that are not whole bytes, 12 and 7 here; AVX2 has no rotate instruction for 32-bit
// lanes.
template <int N> inline __m256i RotR(__m256i x)
{
    return _mm256_or_si256(_mm256_srli_epi32(x, N), _mm256_slli_epi32(x, 32 - N));
}

inline void G(__m256i v[16], int a, int b, int c, int d, __m256i x, __m256i y)
{
    v[a] = Add(Add(v[a], v[b]), x);
    v[d] = Rot16(Xor(v[d], v[a]));
    v[c] = Add(v[c], v[d]);
    v[b] = RotR<12>(Xor(v[b], v[c]));
    v[a] = Add(Add(v[a], v[b]), y);
    v[d] = Rot8(Xor(v[d], v[a]));
    v[c] = Add(v[c], v[d]);
    v[b] = RotR<7>(Xor(v[b], v[c]));
}

// Row k holds eight words of chunk k; afterwards row i holds word i of every
// chunk. Loads and shuffles: gathers are slow on processors with the
// gather-sampling mitigation.
inline void Transpose(__m256i r[8])
{
    // The unpacks work within 128-bit halves. This first step pairs words of neighbouring rows: a0
    // holds words 0 and 1 of rows 0 and 1 in its low half, and words 4 and 5 in its high half.
    const __m256i a0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i a1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i a3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i a5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i a7 = _mm256_unpackhi_epi32(r[6], r[7]);
    // Now four rows are together: b0 has word 0 of rows 0 to 3 in its low half and word 4 in its
    // high half. b4 has the same for rows 4 to 7.
    const __m256i b0 = _mm256_unpacklo_epi64(a0, a2);
    const __m256i b1 = _mm256_unpackhi_epi64(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi64(a1, a3);
    const __m256i b3 = _mm256_unpackhi_epi64(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi64(a4, a6);
    const __m256i b5 = _mm256_unpackhi_epi64(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi64(a5, a7);
    const __m256i b7 = _mm256_unpackhi_epi64(a5, a7);
    // 0x20 joins the low halves, giving words 0 to 3 of all eight rows; 0x31 joins the high halves
    // for words 4 to 7.
    r[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
    r[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
    r[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
    r[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
    r[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
    r[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
    r[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
    r[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

// Up to eight chunks; lanes past `count` repeat the last chunk and are
// dropped.
void HashEight(const std::uint8_t* data, std::size_t count, std::uint64_t counter, std::uint32_t (*cvs)[8])
{
    const std::uint8_t* lanes[8];
    alignas(32) std::uint32_t counterLow[8];
    alignas(32) std::uint32_t counterHigh[8];
    for (std::size_t k = 0; k < 8; ++k) {
        // With three chunks, lanes 3 to 7 read chunk 2 again, so no load goes past the input. The
        // count must be at least 1, or count - 1 would wrap.
        const std::size_t lane = k < count ? k : count - 1;
        lanes[k] = data + 1024 * lane;
        counterLow[k] = static_cast<std::uint32_t>(counter + lane);
        // The sum is taken in 64 bits before it is split, so a carry out of the low word reaches
        // the high word of just the lanes it concerns.
        counterHigh[k] = static_cast<std::uint32_t>((counter + lane) >> 32);
    }
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(counterLow));
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(counterHigh));

    __m256i cv[8];
    for (int i = 0; i < 8; ++i) {
        cv[i] = _mm256_set1_epi32(static_cast<int>(kIV[i]));
    }
    for (int b = 0; b < 16; ++b) {
        __m256i m[16];
        for (int k = 0; k < 8; ++k) {
            const std::uint8_t* block = lanes[k] + 64 * b;
            // The input may have any alignment, hence the unaligned loads. Row k gets words 0 to 7
            // of chunk k's block and row k + 8 gets words 8 to 15, so each group of eight is
            // transposed by itself.
            m[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
            m[k + 8] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
        }
        Transpose(m);
        Transpose(m + 8);
        // These are the values of kChunkStart and kChunkEnd in BLAKE3.cpp and must match them. No
        // root flag is possible, as the caller passes only chunks that more input follows.
        const std::uint32_t flags = (b == 0 ? 1U : 0U) | (b == 15 ? 2U : 0U);
        __m256i v[16];
        for (int i = 0; i < 8; ++i) {
            v[i] = cv[i];
        }
        for (int i = 0; i < 4; ++i) {
            v[i + 8] = _mm256_set1_epi32(static_cast<int>(kIV[i]));
        }
        v[12] = low;
        v[13] = high;
        v[14] = _mm256_set1_epi32(64);
        v[15] = _mm256_set1_epi32(static_cast<int>(flags));
        // Each row of the schedule is one round.
        for (const auto& s : kSchedule.Index) {
            G(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
            G(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
            G(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
            G(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
            G(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
            G(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
            G(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
            G(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
        }
        for (int i = 0; i < 8; ++i) {
            cv[i] = Xor(v[i], v[i + 8]);
        }
    }
    // The vectors hold word i of all chunks, so the result is stored whole and turned round while
    // copying. The aligned stores need the 32-byte alignment.
    alignas(32) std::uint32_t words[8][8];
    for (int i = 0; i < 8; ++i) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(words[i]), cv[i]);
    }
    // Just count rows are written, so cvs needs no room for the repeated lanes.
    for (std::size_t k = 0; k < count; ++k) {
        for (int i = 0; i < 8; ++i) {
            cvs[k][i] = words[i][k];
        }
    }
}

} // namespace

void BLAKE3HashChunksAvx2(const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint32_t (*cvs)[8])
{
    // Eleven chunks become a group of eight and one of three. Zero chunks never reach HashEight,
    // which keeps its count at 1 or more.
    for (std::size_t done = 0; done < chunks; done += 8) {
        const std::size_t count = chunks - done < 8 ? chunks - done : 8;
        HashEight(data + 1024 * done, count, counter + done, cvs + done);
    }
}

} // namespace corva::hash
