// Tiger (Anderson and Biham, 1996 padding) with the 32-bit bit counter of
// this engine; the text writes a, b, c each as a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corva::hash {

struct TTigerContext {
    std::uint64_t State[3];
    std::uint32_t Count; // bits compressed so far, modulo 2^32
    std::uint32_t Used;
    std::uint8_t Buffer[64];
};

void TigerInit(TTigerContext& context);
void TigerUpdate(TTigerContext& context, const std::uint8_t* data, std::size_t length, int passes);
// bits: 128, 160 or 192.
std::string TigerFinal(TTigerContext& context, std::uint16_t bits, int passes);
void TigerCompress(std::uint64_t state[3], const std::uint8_t* block, int passes);

// The block functions TigerUpdate picks from, once per process: count whole
// 64-byte blocks, any number of passes; all give the same state.
using TigerBlockFunction = void (*)(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes);
void TigerBlocksPortable(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes);
#if defined(CORVA_HASH_X86)
// Call only when CpuFeatures() has Bmi1.
void TigerBlocksBmi(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes);
#endif
// "bmi" or "portable": the block function TigerUpdate uses.
const char* TigerImplementationName();

// The four S-boxes of the Tiger reference.
extern const std::uint64_t TigerSBox[4][256];

} // namespace corva::hash
