// Run-time choice between the portable block functions and the ones that use
// processor extensions.
//
// Each accelerated path lives in a source file of its own, compiled with only
// its own instruction-set flags (the "_x86" files); everything else, this file
// included, runs on any x86-64. A method picks its path once per process, on
// first use, from UsableCpuFeatures(). Setting the environment variable
// CORVA_PORTABLE to any non-empty value other than "0" empties that set, so
// every method runs its portable code, e.g. to compare speed or to rule out
// an accelerated path when chasing a wrong digest. Digests never depend on
// the choice.
//
// This header declares functions only: the _x86 files are compiled for newer
// instruction sets and must not emit inline code that other files could share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// What the processor offers and the operating system lets us use (the wider
// vector registers count only when the system saves them on a task switch).
struct TCpuFeatures {
    bool Ssse3 = false;
    bool Sse41 = false;
    bool Pclmul = false;
    bool Sha = false;
    bool Avx = false;
    bool Avx2 = false;
    bool Bmi1 = false;
    bool Bmi2 = false;
    bool Avx512F = false;
    bool Avx512BW = false;
    bool Avx512VL = false;
    bool Avx512Vnni = false;
    bool Vpclmul = false;
};

// The processor's features, whatever CORVA_PORTABLE says (detected once).
const TCpuFeatures& CpuFeatures();
// The features the engine may use: none when CORVA_PORTABLE is set.
const TCpuFeatures& UsableCpuFeatures();

using BlockCompress32 = void (*)(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);

struct TShaBlockFunctions {
    BlockCompress32 SHA1;
    BlockCompress32 SHA256;
    const char* Name; // "sha-ni" or "portable"
};

// The functions every SHA-1/SHA-256 compression of this process goes through.
const TShaBlockFunctions& ActiveShaBlockFunctions();

// True when the processor has the SHA extensions and this build can use them,
// whatever CORVA_PORTABLE says.
bool CpuHasShaExtensions();
// True when CORVA_PORTABLE asks for the portable code (read once).
bool PortableForced();
// True when the active choice is the SHA extension code.
bool UsesShaExtensions();
// Short name of the active implementation, for benchmarks and diagnostics.
const char* HashImplementationName();

// The portable block functions, always present.
void SHA1CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA256CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);

#if defined(CORVA_HASH_SHA_X86)
// SHA extension block functions; call only when CpuHasShaExtensions().
void SHA1CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA256CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
#endif

// SHA-384/SHA-512: the portable block function, always present, and two with
// a vector message schedule: for processors with AVX2 and BMI2, and for those
// that also have AVX-512F/VL and BMI1. The round constants live with the
// portable code and are shared by all three.
extern const std::uint64_t kSHA512Rounds[80];
void SHA512CompressPortable(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);
#if defined(CORVA_HASH_X86)
void SHA512CompressAvx2(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA512CompressAvx512(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);
#endif
// "avx512", "avx2" or "portable": what SHA512Compress runs in this process.
const char* SHA512ImplementationName();

} // namespace corva::hash
