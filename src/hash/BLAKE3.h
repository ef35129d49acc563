// BLAKE3 with its default 256-bit output, unkeyed, on one thread.
#pragma once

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

} // namespace corva::hash
