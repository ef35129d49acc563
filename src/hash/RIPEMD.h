// RIPEMD-128 and RIPEMD-160, with the 32-bit byte counter of this engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

struct TRIPEMDContext {
    std::uint32_t State[5];
    std::uint32_t Count; // bytes compressed so far, modulo 2^32
    std::uint32_t Used;
    std::uint8_t Buffer[64];
};

void RIPEMD128Init(TRIPEMDContext& context);
void RIPEMD160Init(TRIPEMDContext& context);
// Selector 160 picks RIPEMD-160, any other value RIPEMD-128.
void RIPEMDUpdate(TRIPEMDContext& context, const std::uint8_t* data, std::size_t length, std::uint16_t selector);
// The state words in order (four or five), each least significant byte first.
void RIPEMDFinal(TRIPEMDContext& context, std::uint16_t selector, std::uint8_t* digest);

void RIPEMD128Compress(std::uint32_t state[5], const std::uint32_t words[16]);
void RIPEMD160Compress(std::uint32_t state[5], const std::uint32_t words[16]);

} // namespace corva::hash
