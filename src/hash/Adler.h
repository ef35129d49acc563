// Adler-32 of RFC 1950.
#pragma once

#include "CodePaths.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace corva::hash {

void Adler32Init(std::uint32_t& adler);
void Adler32Update(std::uint32_t& adler, const std::uint8_t* data, std::size_t length);
// The 32-bit value, most significant byte first.
void Adler32Final(std::uint32_t adler, std::uint8_t digest[4]);

// The step of one path: the running value updated by any number of bytes;
// all paths give the same result for every input.
using TAdler32Update = std::uint32_t (*)(std::uint32_t adler, const std::uint8_t* data, std::size_t length);

// "portable", "avx2", "avx512-vnni".
std::span<const TCodePath<TAdler32Update>> Adler32Paths();
const TCodePath<TAdler32Update>& ActiveAdler32Path();

std::uint32_t Adler32UpdatePortable(std::uint32_t adler, const std::uint8_t* data, std::size_t length);
#if defined(CORVA_HASH_X86)
std::uint32_t Adler32UpdateAvx2(std::uint32_t adler, const std::uint8_t* data, std::size_t length);
std::uint32_t Adler32UpdateAvx512Vnni(std::uint32_t adler, const std::uint8_t* data, std::size_t length);
#endif

} // namespace corva::hash
