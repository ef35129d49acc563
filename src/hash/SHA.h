// SHA-1, SHA-256, SHA-384 and SHA-512 of FIPS 180-2.
#pragma once

#include "CodePaths.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace corva::hash {

// SHA-1 and SHA-256; SHA-1 uses State[0..4] only.
struct TSHA256Context {
    std::uint32_t State[8];
    std::uint64_t Count; // bits of the blocks compressed so far
    std::uint64_t Used; // bytes waiting in Buffer
    std::uint8_t Buffer[64];
};

// SHA-384 and SHA-512.
struct TSHA512Context {
    std::uint64_t State[8];
    std::uint64_t Count;
    std::uint64_t Used;
    std::uint8_t Buffer[128];
};

// The digests are the state words in order, each most significant byte
// first: five words of SHA-1, eight of SHA-256, six and eight 64-bit ones of
// SHA-384 and SHA-512.
void SHA1Init(TSHA256Context& context);
void SHA1Update(TSHA256Context& context, const std::uint8_t* data, std::size_t length);
void SHA1Final(TSHA256Context& context, std::uint8_t digest[20]);

void SHA256Init(TSHA256Context& context);
void SHA256Update(TSHA256Context& context, const std::uint8_t* data, std::size_t length);
void SHA256Final(TSHA256Context& context, std::uint8_t digest[32]);

void SHA384Init(TSHA512Context& context);
void SHA512Init(TSHA512Context& context);
// SHA-384 and SHA-512 alike.
void SHA512Update(TSHA512Context& context, const std::uint8_t* data, std::size_t length);
void SHA384Final(TSHA512Context& context, std::uint8_t digest[48]);
void SHA512Final(TSHA512Context& context, std::uint8_t digest[64]);

// Compress `blocks` consecutive blocks into the state, on the active path.
void SHA1Compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA256Compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA512Compress(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);

// The block functions of one path: SHA-1 and SHA-256 on 32-bit words (SHA-1
// leaves State[5..7] alone), SHA-384 and SHA-512 on 64-bit ones.
using TSHACompress32 = void (*)(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
using TSHACompress64 = void (*)(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);

// "portable", "sha-ni".
std::span<const TCodePath<TSHACompress32>> SHA1Paths();
const TCodePath<TSHACompress32>& ActiveSHA1Path();
std::span<const TCodePath<TSHACompress32>> SHA256Paths();
const TCodePath<TSHACompress32>& ActiveSHA256Path();
// "portable", "avx2", "avx512".
std::span<const TCodePath<TSHACompress64>> SHA512Paths();
const TCodePath<TSHACompress64>& ActiveSHA512Path();

void SHA1CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA256CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA512CompressPortable(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);
#if defined(CORVA_HASH_X86)
// The x86 SHA extensions.
void SHA1CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA256CompressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
// A vector message schedule: with AVX2 and BMI2, and with AVX-512F/VL and
// BMI1 besides.
void SHA512CompressAvx2(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA512CompressAvx512(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);
#endif

// The SHA-384/SHA-512 round constants, shared by every path.
extern const std::uint64_t kSHA512Rounds[80];

} // namespace corva::hash
