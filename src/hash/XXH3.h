// XXH3 with 64- and 128-bit results, seed 0 and the default secret.
#pragma once

#include "CodePaths.h"

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// Both widths share the context: the input's consumption does not depend
// on the width, only the final merge does.
struct TXXH3Context {
    std::uint64_t Acc[8];
    std::uint64_t Total; // bytes of input so far
    std::uint64_t StripesInBlock; // stripes accumulated since the last scramble
    std::uint64_t Used; // bytes waiting in Buffer after its first 64
    // The 64 bytes before the waiting ones (the last stripe may reach back
    // into them), then up to 256 waiting bytes: inputs of up to 240 bytes
    // are hashed whole at the end.
    std::uint8_t Buffer[64 + 256];
};

void XXH3Init(TXXH3Context& context);
void XXH3Update(TXXH3Context& context, const std::uint8_t* data, std::size_t length);
// The result most significant byte first; the 128-bit one its high half
// first.
void XXH3_64Final(TXXH3Context& context, std::uint8_t digest[8]);
void XXH3_128Final(TXXH3Context& context, std::uint8_t digest[16]);

// The bulk step of one path: `stripes` stripes of 64 bytes into the eight
// accumulators, stripe s keyed with the secret's bytes from 8 * s on.
using TXXH3Accumulate
    = void (*)(std::uint64_t acc[8], const std::uint8_t* data, const std::uint8_t* secret, std::size_t stripes);

// "portable", "avx2".
std::span<const TCodePath<TXXH3Accumulate>> XXH3Paths();
const TCodePath<TXXH3Accumulate>& ActiveXXH3Path();

void XXH3AccumulatePortable(
    std::uint64_t acc[8], const std::uint8_t* data, const std::uint8_t* secret, std::size_t stripes);
#if defined(CORVA_HASH_X86)
// A stripe in two 256-bit registers.
void XXH3AccumulateAvx2(
    std::uint64_t acc[8], const std::uint8_t* data, const std::uint8_t* secret, std::size_t stripes);
#endif

} // namespace corva::hash
