/*
 * Hashes a message as a binary tree of 1024-byte chunks, taken in pieces of whatever length. Init
 * comes first; Update then turns each chunk that more input follows into a chaining value, through
 * the chosen bulk path or block by block, and pushes it on the context's stack, where subtrees of
 * equal size merge. The newest block stays in the context, because its flags depend on what comes
 * after it. Final makes a node of that block, joins it with the stacked values from the top down
 * and flags the last node as root to get the digest.
 */
#include "BLAKE3.h"

#include "CryptoUtils.h"

#include <algorithm>
#include <cstring>

namespace corva::hash {

namespace {

constexpr std::uint32_t kIV[8]
    = {0x6A09E667U, 0xBB67AE85U, 0x3C6EF372U, 0xA54FF53AU, 0x510E527FU, 0x9B05688CU, 0x1F83D9ABU, 0x5BE0CD19U};

constexpr std::uint32_t kChunkStart = 1U << 0;
constexpr std::uint32_t kChunkEnd = 1U << 1;
constexpr std::uint32_t kParent = 1U << 2;
constexpr std::uint32_t kRoot = 1U << 3;

constexpr std::size_t kBlockBytes = 64;
constexpr std::uint32_t kBlocksPerChunk = 16;
constexpr std::size_t kChunkBytes = kBlockBytes * kBlocksPerChunk;
// Chunks handed to a path at once.
constexpr std::size_t kChunksPerCall = 16;

// Position i of the next round takes word kPermutation[i] of this one, so position 0 takes word 2.
constexpr std::uint8_t kPermutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

inline void G(std::uint32_t v[16], int a, int b, int c, int d, std::uint32_t x, std::uint32_t y)
{
    v[a] = v[a] + v[b] + x;
    v[d] = RotateRight32(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = RotateRight32(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + y;
    v[d] = RotateRight32(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = RotateRight32(v[b] ^ v[c], 7);
}

// The full 16-word state after seven rounds; its first half xored with the
// second is the next chaining value.
void Compress(const std::uint32_t cv[8], const std::uint32_t block[16], std::uint64_t counter,
    std::uint32_t blockLength, std::uint32_t flags, std::uint32_t v[16])
{
    // The rounds reorder the message, so they work on a copy and leave the caller's block alone.
    std::uint32_t m[16];
    std::memcpy(m, block, sizeof m);
    for (int i = 0; i < 8; ++i) {
        v[i] = cv[i];
    }
    for (int i = 0; i < 4; ++i) {
        v[i + 8] = kIV[i];
    }
    v[12] = static_cast<std::uint32_t>(counter);
    v[13] = static_cast<std::uint32_t>(counter >> 32);
    v[14] = blockLength;
    v[15] = flags;
    for (int round = 0; round < 7; ++round) {
        G(v, 0, 4, 8, 12, m[0], m[1]);
        G(v, 1, 5, 9, 13, m[2], m[3]);
        G(v, 2, 6, 10, 14, m[4], m[5]);
        G(v, 3, 7, 11, 15, m[6], m[7]);
        G(v, 0, 5, 10, 15, m[8], m[9]);
        G(v, 1, 6, 11, 12, m[10], m[11]);
        G(v, 2, 7, 8, 13, m[12], m[13]);
        G(v, 3, 4, 9, 14, m[14], m[15]);
        // A second array is needed: permuting in place would overwrite words still to be read.
        std::uint32_t permuted[16];
        for (int i = 0; i < 16; ++i) {
            permuted[i] = m[kPermutation[i]];
        }
        std::memcpy(m, permuted, sizeof m);
    }
}

// Here cv is both input and output. It is written only after all rounds are done, since Compress
// reads it into v first.
void CompressCV(std::uint32_t cv[8], const std::uint32_t block[16], std::uint64_t counter, std::uint32_t blockLength,
    std::uint32_t flags)
{
    std::uint32_t v[16];
    Compress(cv, block, counter, blockLength, flags, v);
    for (int i = 0; i < 8; ++i) {
        cv[i] = v[i] ^ v[i + 8];
    }
}

void LoadBlock(const std::uint8_t* bytes, std::uint32_t words[16])
{
    for (int i = 0; i < 16; ++i) {
        words[i] = LoadLE32(bytes + 4 * i);
    }
}

// A node whose compression is still to be done: the last block of a chunk or
// a parent, which is the root or not depending on what follows.
struct TNode {
    std::uint32_t CV[8];
    std::uint32_t Block[16];
    std::uint64_t Counter;
    std::uint32_t BlockLength;
    std::uint32_t Flags;

    // The node stays unchanged, so Final can still add a flag to it. The result may go to an array
    // the node was built from, because the node holds copies.
    void ChainingValue(std::uint32_t out[8]) const
    {
        std::memcpy(out, CV, sizeof CV);
        CompressCV(out, Block, Counter, BlockLength, Flags);
    }
};

// The children's order matters: left is the subtree with the earlier input. Parents start from the
// IV and have counter 0 wherever they are in the tree.
TNode ParentNode(const std::uint32_t left[8], const std::uint32_t right[8])
{
    TNode node{};
    std::memcpy(node.CV, kIV, sizeof kIV);
    std::memcpy(node.Block, left, 8 * sizeof(std::uint32_t));
    std::memcpy(node.Block + 8, right, 8 * sizeof(std::uint32_t));
    node.Counter = 0;
    node.BlockLength = kBlockBytes;
    node.Flags = kParent;
    return node;
}

TNode ChunkNode(const TBLAKE3Context& context)
{
    TNode node{};
    std::memcpy(node.CV, context.ChunkCV, sizeof node.CV);
    // The unused rest of the block is zero. BlockLength records the real size, so a short block
    // and the same block with explicit zero bytes hash differently.
    std::uint8_t padded[kBlockBytes] = {};
    std::memcpy(padded, context.Block, context.BlockUsed);
    LoadBlock(padded, node.Block);
    node.Counter = context.ChunkCounter;
    node.BlockLength = context.BlockUsed;
    // A chunk of at most 64 bytes has a single block, which carries both the start and the end
    // flag. Empty input takes this way too, with a block length of 0.
    node.Flags = kChunkEnd | (context.BlocksCompressed == 0 ? kChunkStart : 0U);
    return node;
}

void StartChunk(TBLAKE3Context& context, std::uint64_t counter)
{
    std::memcpy(context.ChunkCV, kIV, sizeof kIV);
    context.ChunkCounter = counter;
    context.BlocksCompressed = 0;
    context.BlockUsed = 0;
}

// The chunk's chaining value joins the tree: the completed subtrees of equal
// size merge into parents first, as many as trailing zero bits of the chunk
// count.
void PushChunkCV(TBLAKE3Context& context, const std::uint32_t chunkCV[8])
{
    std::uint32_t cv[8];
    std::memcpy(cv, chunkCV, sizeof cv);
    // With chunk index 3 the count is 4, binary 100: two merges take both stacked values and one
    // value for four chunks goes back. With index 4 the count is 5 and nothing merges.
    std::uint64_t chunks = context.ChunkCounter + 1;
    while ((chunks & 1U) == 0) {
        --context.StackDepth;
        // The stacked subtree is older and so goes left. The node copies cv before ChainingValue
        // overwrites it.
        ParentNode(context.Stack[context.StackDepth], cv).ChainingValue(cv);
        chunks >>= 1;
    }
    std::memcpy(context.Stack[context.StackDepth], cv, sizeof cv);
    ++context.StackDepth;
    StartChunk(context, context.ChunkCounter + 1);
}

// Call this only when the sixteenth block is full in Block and more input is at hand, since the
// value is computed without the root flag.
void FinishChunk(TBLAKE3Context& context)
{
    std::uint32_t cv[8];
    ChunkNode(context).ChainingValue(cv);
    PushChunkCV(context, cv);
}

constexpr TCpuFeatures kAvx2Needs{.Avx2 = true};

constexpr TCodePath<TBLAKE3HashChunks> kBLAKE3Paths[] = {
    {"portable", {}, BLAKE3HashChunksPortable},
#if defined(CORVA_HASH_X86)
    {"avx2", kAvx2Needs, BLAKE3HashChunksAvx2},
#endif
};

// The end flag is never set here, so a chunk's last block must go through ChunkNode instead.
// BlockUsed is left as it is; a caller that passes the context's own Block has to clear it.
void CompressBlock(TBLAKE3Context& context, const std::uint8_t* bytes)
{
    std::uint32_t block[16];
    LoadBlock(bytes, block);
    CompressCV(
        context.ChunkCV, block, context.ChunkCounter, kBlockBytes, context.BlocksCompressed == 0 ? kChunkStart : 0U);
    ++context.BlocksCompressed;
}

} // namespace

std::span<const TCodePath<TBLAKE3HashChunks>> BLAKE3Paths()
{
    return kBLAKE3Paths;
}

const TCodePath<TBLAKE3HashChunks>& ActiveBLAKE3Path()
{
    // The choice is made once, on the first call, and kept for the life of the process.
    static const TCodePath<TBLAKE3HashChunks>& active = ChoosePath(BLAKE3Paths(), UsableCpuFeatures());
    return active;
}

void BLAKE3HashChunksPortable(
    const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint32_t (*cvs)[8])
{
    for (std::size_t c = 0; c < chunks; ++c) {
        std::uint32_t* cv = cvs[c];
        std::memcpy(cv, kIV, sizeof kIV);
        for (std::uint32_t b = 0; b < kBlocksPerChunk; ++b) {
            std::uint32_t block[16];
            LoadBlock(data + kChunkBytes * c + kBlockBytes * b, block);
            const std::uint32_t flags = (b == 0 ? kChunkStart : 0U) | (b + 1 == kBlocksPerChunk ? kChunkEnd : 0U);
            CompressCV(cv, block, counter + c, kBlockBytes, flags);
        }
    }
}

void BLAKE3Init(TBLAKE3Context& context)
{
    StartChunk(context, 0);
    // Only entries below StackDepth are read, so the stack itself needs no clearing.
    context.StackDepth = 0;
}

void BLAKE3Update(TBLAKE3Context& context, const std::uint8_t* data, std::size_t length)
{
    // A chunk's last block, and so the chunk itself, is finished only when
    // more input shows that it is not the root's.
    const TBLAKE3HashChunks hashChunks = ActiveBLAKE3Path().Function;
    while (length > 0) {
        if (context.BlockUsed == kBlockBytes) {
            if (context.BlocksCompressed + 1 == kBlocksPerChunk) {
                FinishChunk(context);
            } else {
                CompressBlock(context, context.Block);
                context.BlockUsed = 0;
            }
        }
        // Bulk hashing can start only on a chunk boundary, with nothing of the current chunk taken
        // yet.
        if (context.BlocksCompressed == 0 && context.BlockUsed == 0) {
            while (length > kChunkBytes) {
                // Subtracting 1 keeps back at least one byte for the last chunk: 2048 bytes give
                // one chunk here and leave 1024, while 3000 give two and leave 952.
                const std::size_t chunks = std::min((length - 1) / kChunkBytes, kChunksPerCall);
                std::uint32_t cvs[kChunksPerCall][8];
                hashChunks(data, chunks, context.ChunkCounter, cvs);
                for (std::size_t c = 0; c < chunks; ++c) {
                    // Each push also moves ChunkCounter on by one, so the next bulk call gets the
                    // right first index.
                    PushChunkCV(context, cvs[c]);
                }
                data += chunks * kChunkBytes;
                length -= chunks * kChunkBytes;
            }
        }
        if (context.BlockUsed == 0) {
            // This stops after fifteen blocks at the latest, and earlier if 64 bytes or fewer
            // remain. The block after that goes to Block, where it can still receive the end flag.
            while (length > kBlockBytes && context.BlocksCompressed + 1 < kBlocksPerChunk) {
                CompressBlock(context, data);
                data += kBlockBytes;
                length -= kBlockBytes;
            }
        }
        const std::size_t take = std::min<std::size_t>(length, kBlockBytes - context.BlockUsed);
        std::memcpy(context.Block + context.BlockUsed, data, take);
        context.BlockUsed += static_cast<std::uint32_t>(take);
        data += take;
        length -= take;
    }
}

// After three chunks, the stack holds one value for chunks 0 and 1, and chunk 2 becomes the right
// child of the root. With an empty stack the chunk node itself is the root. The context is only
// read.
void BLAKE3Final(TBLAKE3Context& context, std::uint8_t digest[32])
{
    TNode node = ChunkNode(context);
    for (std::uint32_t i = context.StackDepth; i > 0; --i) {
        std::uint32_t cv[8];
        node.ChainingValue(cv);
        node = ParentNode(context.Stack[i - 1], cv);
    }
    // The flag has to wait until the loop is over: a node below the root that carried it would
    // give a different chaining value.
    node.Flags |= kRoot;
    std::uint32_t out[8];
    node.ChainingValue(out);
    for (int i = 0; i < 8; ++i) {
        StoreLE32(digest + 4 * i, out[i]);
    }
}

} // namespace corva::hash
