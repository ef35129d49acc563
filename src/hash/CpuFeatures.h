// Run-time choice between the portable block functions and the ones that use
// processor extensions.
//
// The choice is made once per process, on the first compression: the x86 SHA
// extensions (with SSSE3 and SSE4.1) are used when the processor has them and
// the build contains that code (CORVA_HASH_SHA_X86 is defined). Setting the
// environment variable CORVA_PORTABLE to any non-empty value other than "0"
// forces the portable code for every method, e.g. to compare speed or to rule
// out the accelerated path when chasing a wrong digest. Digests never depend
// on the choice.
//
// This header declares functions only: SHA_x86.cpp is compiled for a newer
// instruction set and must not emit inline code that other files could share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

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

} // namespace corva::hash
