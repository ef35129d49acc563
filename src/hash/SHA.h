// SHA-1, SHA-256, SHA-384 and SHA-512 of FIPS 180-2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

void SHA1Init(TSHA256Context& context);
void SHA256Init(TSHA256Context& context);
// Selector 256 picks SHA-256, any other value SHA-1.
void SHA256Update(TSHA256Context& context, const std::uint8_t* data, std::uint16_t selector, std::uint64_t length);
std::string SHA256Final(TSHA256Context& context, std::uint16_t selector);

void SHA384Init(TSHA512Context& context);
void SHA512Init(TSHA512Context& context);
void SHA512Update(TSHA512Context& context, const std::uint8_t* data, std::uint64_t length);
// Selector 384 renders six words, any other value eight.
std::string SHA512Final(TSHA512Context& context, std::uint16_t selector);

// Compress `blocks` consecutive blocks into the state.
void SHA1Compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA256Compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void SHA512Compress(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks);

} // namespace corva::hash
