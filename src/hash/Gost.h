// GOST R 34.11-94 with the test parameter set and this engine's checksum
// carry rule.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

struct TGostContext {
    std::uint32_t Sum[8];
    std::uint32_t Hash[8];
    std::uint32_t Length[8];
    std::uint8_t Partial[32];
    std::uint32_t Used;
};

void GostInit(TGostContext& context);
void GostUpdate(TGostContext& context, const std::uint8_t* data, std::size_t length);
// The eight hash words H0..H7, each least significant byte first.
void GostFinal(TGostContext& context, std::uint8_t digest[32]);
void GostBlock(TGostContext& context, const std::uint8_t block[32], std::uint32_t bits);
void GostStep(std::uint32_t hash[8], const std::uint32_t message[8]);

} // namespace corva::hash
