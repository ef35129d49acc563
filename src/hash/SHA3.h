// SHA3-224, SHA3-256, SHA3-384 and SHA3-512 of FIPS 202: the Keccak-f[1600]
// sponge.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

struct TSHA3Context {
    std::uint64_t State[25]; // lane (x, y) at x + 5 * y
    std::uint32_t Rate; // bytes absorbed per permutation: 200 less twice the digest
    std::uint32_t Used; // bytes of the current block absorbed so far
};

void SHA3_224Init(TSHA3Context& context);
void SHA3_256Init(TSHA3Context& context);
void SHA3_384Init(TSHA3Context& context);
void SHA3_512Init(TSHA3Context& context);
// All four alike.
void SHA3Update(TSHA3Context& context, const std::uint8_t* data, std::size_t length);
// The digests are the first bytes of the state, lanes least significant byte
// first.
void SHA3_224Final(TSHA3Context& context, std::uint8_t digest[28]);
void SHA3_256Final(TSHA3Context& context, std::uint8_t digest[32]);
void SHA3_384Final(TSHA3Context& context, std::uint8_t digest[48]);
void SHA3_512Final(TSHA3Context& context, std::uint8_t digest[64]);

// The 24 rounds of Keccak-f[1600].
void KeccakF1600(std::uint64_t state[25]);

} // namespace corva::hash
