// BLAKE2b-512 and BLAKE2s-256, unkeyed, sequential mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

struct TBLAKE2bContext {
    std::uint64_t State[8];
    std::uint64_t Count[2]; // bytes compressed so far, low word first
    std::uint64_t Used; // bytes waiting in Buffer
    std::uint8_t Buffer[128];
};

struct TBLAKE2sContext {
    std::uint32_t State[8];
    std::uint32_t Count[2];
    std::uint64_t Used;
    std::uint8_t Buffer[64];
};

// The digests are the state words in order, each least significant byte
// first.
void BLAKE2bInit(TBLAKE2bContext& context);
void BLAKE2bUpdate(TBLAKE2bContext& context, const std::uint8_t* data, std::size_t length);
void BLAKE2bFinal(TBLAKE2bContext& context, std::uint8_t digest[64]);

void BLAKE2sInit(TBLAKE2sContext& context);
void BLAKE2sUpdate(TBLAKE2sContext& context, const std::uint8_t* data, std::size_t length);
void BLAKE2sFinal(TBLAKE2sContext& context, std::uint8_t digest[32]);

} // namespace corva::hash
