// CRC-32 of ISO 3309 / ITU-T V.42 (zip, PNG, SFV).
#pragma once

#include "CpuFeatures.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corva::hash {

void CRC32Init(std::uint32_t& crc);
void CRC32Update(std::uint32_t& crc, const std::uint8_t* data, std::size_t length);
std::string CRC32Final(std::uint32_t crc);

// One implementation of the bulk step. It works on the bare register, without
// the initial and final inversion, so any path can continue where another
// one stopped.
using CRC32UpdateFunction = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

struct TCRC32Path {
    CRC32UpdateFunction Update;
    const char* Name; // "portable", "pclmul", "vpclmul-avx2" or "vpclmul-avx512"
};

// The paths this build has that a processor with these features can run,
// slowest first; the portable one is always there.
std::vector<TCRC32Path> CRC32Paths(const TCpuFeatures& features);
// The fastest of CRC32Paths(UsableCpuFeatures()), chosen on first use.
const TCRC32Path& ActiveCRC32Path();

// Slicing-by-16 tables; also finishes the tails of the other paths.
std::uint32_t CRC32UpdatePortable(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

#if defined(CORVA_HASH_X86)
// Carry-less multiplication on 128-bit registers; needs Pclmul and Sse41.
std::uint32_t CRC32UpdatePclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
// The same on 256-bit registers; needs in addition Vpclmul and Avx2.
std::uint32_t CRC32UpdateVpclmulAvx2(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
// The same on 512-bit registers; needs in addition Vpclmul, Avx2, Avx512F,
// Avx512BW and Avx512VL.
std::uint32_t CRC32UpdateVpclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
#endif

} // namespace corva::hash
