// BLAKE3 with its default 256-bit output, unkeyed, on one thread.
#pragma once

#include "CodePaths.h"

#include <cstddef>
#include <cstdint>

namespace corva::hash {

struct TBLAKE3Context {
    std::uint32_t ChunkCV[8]; // chaining value within the current chunk
    std::uint64_t ChunkCounter; // index of the current chunk
    std::uint32_t BlocksCompressed; // of the current chunk
    std::uint32_t BlockUsed; // bytes waiting in Block
    std::uint8_t Block[64];
    // Chaining values of complete subtrees, largest first: one per set bit of
    // the number of chunks done, so 54 cover 2^64 bytes.
    std::uint32_t StackDepth;
    std::uint32_t Stack[54][8];
};

void BLAKE3Init(TBLAKE3Context& context);
void BLAKE3Update(TBLAKE3Context& context, const std::uint8_t* data, std::size_t length);
// The root's first eight output words, each least significant byte first.
void BLAKE3Final(TBLAKE3Context& context, std::uint8_t digest[32]);

// The bulk step of one path: the chaining values of `chunks` whole chunks
// that more input follows, numbered from `counter`.
using TBLAKE3HashChunks
    = void (*)(const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint32_t (*cvs)[8]);

// "portable", "avx2".
std::span<const TCodePath<TBLAKE3HashChunks>> BLAKE3Paths();
const TCodePath<TBLAKE3HashChunks>& ActiveBLAKE3Path();

// One chunk after the other.
void BLAKE3HashChunksPortable(
    const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint32_t (*cvs)[8]);
#if defined(CORVA_HASH_X86)
// Eight chunks at once, one in each 32-bit lane.
void BLAKE3HashChunksAvx2(const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint32_t (*cvs)[8]);
#endif

} // namespace corva::hash
