// Tiger (Anderson and Biham, 1996 padding) with the 32-bit bit counter of
// this engine.
#pragma once

#include "CodePaths.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace corva::hash {

struct TTigerContext {
    std::uint64_t State[3];
    std::uint32_t Count; // bits compressed so far, modulo 2^32
    std::uint32_t Used;
    std::uint8_t Buffer[64];
};

void TigerInit(TTigerContext& context);
void TigerUpdate(TTigerContext& context, const std::uint8_t* data, std::size_t length, int passes);
// bits: 128, 160 or 192. The digest is this engine's: the words a, b, c each
// most significant byte first (where the reference puts out each word least
// significant byte first), the shorter sizes their leading bytes.
void TigerFinal(TTigerContext& context, std::uint16_t bits, int passes, std::uint8_t* digest);
void TigerCompress(std::uint64_t state[3], const std::uint8_t* block, int passes);

// The block function of one path: count whole 64-byte blocks, any number of
// passes; all paths give the same state.
using TTigerCompress = void (*)(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes);

// "portable", "bmi".
std::span<const TCodePath<TTigerCompress>> TigerPaths();
const TCodePath<TTigerCompress>& ActiveTigerPath();

void TigerCompressPortable(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes);
#if defined(CORVA_HASH_X86)
void TigerCompressBmi(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes);
#endif

// The four S-boxes of the Tiger reference.
extern const std::uint64_t TigerSBox[4][256];

} // namespace corva::hash
