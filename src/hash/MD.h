// MD2 (RFC 1319), MD4 (RFC 1320) and MD5 (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

struct TMD2Context {
    std::uint8_t X[48];
    std::uint8_t C[16];
    std::uint8_t Count;
    std::uint8_t L;
};

// MD4 and MD5 share the context, the buffered driver and the finaliser.
struct TMD5Context {
    std::uint32_t State[4];
    std::uint64_t Count; // bits of the blocks compressed so far
    std::uint32_t Used; // bytes waiting in Buffer
    std::uint8_t Buffer[64];
};

// Compresses `blocks` consecutive 64-byte blocks into the state.
using TMD5Transform = void (*)(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks);

void MD4Transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks);
void MD5Transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks);

void MD2Init(TMD2Context& context);
void MD2Update(TMD2Context& context, const std::uint8_t* data, std::size_t length);
// The 16 state bytes X[0..15].
void MD2Final(TMD2Context& context, std::uint8_t digest[16]);

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const std::uint8_t* data, std::size_t length, TMD5Transform transform);
// The four state words, each least significant byte first.
void MD5Final(TMD5Context& context, TMD5Transform transform, std::uint8_t digest[16]);

} // namespace corva::hash
