// Adler-32 of RFC 1950.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corva::hash {

void Adler32Init(std::uint32_t& adler);
void Adler32Update(std::uint32_t& adler, const std::uint8_t* data, std::size_t length);
std::string Adler32Final(std::uint32_t adler);

// The implementations Adler32Update picks from, once per process. Each takes
// the running value and returns it updated by any number of bytes; all give
// the same result for every input.
std::uint32_t Adler32Portable(std::uint32_t adler, const std::uint8_t* data, std::size_t length);
#if defined(CORVA_HASH_X86)
// Call only when CpuFeatures() has Avx2.
std::uint32_t Adler32Avx2(std::uint32_t adler, const std::uint8_t* data, std::size_t length);
// Call only when CpuFeatures() has Avx2, Avx512F, Avx512BW, Avx512VL and
// Avx512Vnni.
std::uint32_t Adler32Avx512Vnni(std::uint32_t adler, const std::uint8_t* data, std::size_t length);
#endif

// "avx512-vnni", "avx2" or "portable": the implementation Adler32Update uses.
const char* Adler32ImplementationName();

} // namespace corva::hash
