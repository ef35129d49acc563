// CRC-32 of ISO 3309 / ITU-T V.42 (zip, PNG, SFV).
#pragma once

#include "CodePaths.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace corva::hash {

void CRC32Init(std::uint32_t& crc);
void CRC32Update(std::uint32_t& crc, const std::uint8_t* data, std::size_t length);
// The 32-bit value, most significant byte first.
void CRC32Final(std::uint32_t crc, std::uint8_t digest[4]);

// The bulk step of one path. It works on the bare register, without the
// initial and final inversion, so any path can continue where another one
// stopped.
using TCRC32Update = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// "portable", "pclmul", "vpclmul-avx2", "vpclmul-avx512".
std::span<const TCodePath<TCRC32Update>> CRC32Paths();
const TCodePath<TCRC32Update>& ActiveCRC32Path();

// Slicing-by-16 tables; also finishes the tails of the other paths.
std::uint32_t CRC32UpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

#if defined(CORVA_HASH_X86)
// Carry-less multiplication on 128-bit registers.
std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
// The same on 256-bit registers.
std::uint32_t CRC32UpdateVpclmulAvx2(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
// The same on 512-bit registers.
std::uint32_t CRC32UpdateVpclmulAvx512(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
#endif

} // namespace corva::hash
