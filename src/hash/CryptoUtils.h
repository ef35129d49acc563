// Bit-level helpers shared by every algorithm of the engine.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace corva::hash {

// The low `count` hexadecimal digits of value, most significant first,
// zero-filled, lower case.
std::string HexDigits(std::uint64_t value, int count);

// Appends the same digits to text.
void AppendHexDigits(std::string& text, std::uint64_t value, int count);

// Appends two hex digits per byte, byte 0 first: what a digest's bytes
// become (HashFinal).
void AppendHexBytes(std::string& text, const std::uint8_t* bytes, std::size_t count);

constexpr std::uint32_t RotateLeft32(std::uint32_t x, unsigned n)
{
    return std::rotl(x, static_cast<int>(n & 31U));
}
constexpr std::uint32_t RotateRight32(std::uint32_t x, unsigned n)
{
    return std::rotr(x, static_cast<int>(n & 31U));
}
constexpr std::uint64_t RotateRight64(std::uint64_t x, unsigned n)
{
    return std::rotr(x, static_cast<int>(n & 63U));
}

constexpr std::uint32_t ByteSwap32(std::uint32_t x)
{
    return ((x & 0x000000FFU) << 24) | ((x & 0x0000FF00U) << 8) | ((x & 0x00FF0000U) >> 8) | ((x & 0xFF000000U) >> 24);
}

constexpr std::uint64_t ByteSwap64(std::uint64_t x)
{
    return (static_cast<std::uint64_t>(ByteSwap32(static_cast<std::uint32_t>(x))) << 32)
        | ByteSwap32(static_cast<std::uint32_t>(x >> 32));
}

// Loads and stores of words in a fixed byte order. memcpy keeps them free of
// alignment and aliasing faults; compilers turn them into single moves.
inline std::uint32_t LoadLE32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = ByteSwap32(v);
    }
    return v;
}

inline std::uint32_t LoadBE32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        v = ByteSwap32(v);
    }
    return v;
}

inline std::uint64_t LoadLE64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = ByteSwap64(v);
    }
    return v;
}

inline std::uint64_t LoadBE64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        v = ByteSwap64(v);
    }
    return v;
}

inline void StoreLE32(std::uint8_t* p, std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big) {
        v = ByteSwap32(v);
    }
    std::memcpy(p, &v, sizeof v);
}

inline void StoreBE32(std::uint8_t* p, std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        v = ByteSwap32(v);
    }
    std::memcpy(p, &v, sizeof v);
}

inline void StoreLE64(std::uint8_t* p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::big) {
        v = ByteSwap64(v);
    }
    std::memcpy(p, &v, sizeof v);
}

inline void StoreBE64(std::uint8_t* p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        v = ByteSwap64(v);
    }
    std::memcpy(p, &v, sizeof v);
}

// The buffered update of the block hashes: tops up a block waiting in
// buffer, compresses whole blocks straight from the caller's memory, keeps
// the tail; used counts the bytes waiting. compress(blocks, count)
// compresses count consecutive blocks and does the algorithm's own length
// bookkeeping.
template <std::size_t BlockSize, typename TUsed, typename TCompress>
inline void FeedBlocks(
    std::uint8_t* buffer, TUsed& used, const std::uint8_t* data, std::size_t length, TCompress compress)
{
    if (length == 0) {
        return;
    }
    if (used > 0) {
        const std::size_t room = BlockSize - static_cast<std::size_t>(used);
        const std::size_t take = length < room ? length : room;
        std::memcpy(buffer + used, data, take);
        used += static_cast<TUsed>(take);
        data += take;
        length -= take;
        if (used < BlockSize) {
            return;
        }
        compress(static_cast<const std::uint8_t*>(buffer), std::size_t{1});
        used = 0;
    }
    const std::size_t blocks = length / BlockSize;
    if (blocks > 0) {
        compress(data, blocks);
        data += blocks * BlockSize;
        length -= blocks * BlockSize;
    }
    if (length > 0) {
        std::memcpy(buffer, data, length);
        used = static_cast<TUsed>(length);
    }
}

// The end of a message for the block hashes: after the used bytes waiting in
// buffer, PadByte, zeros and a length field of LengthSize bytes that closes
// the block, in the given byte order; bits fills its low 64 bits, the rest of
// a wider field stays zero. When the field does not fit after the pad byte, a
// block of zeros follows. compress(block, 1) compresses one block.
template <std::size_t BlockSize, std::size_t LengthSize, std::endian Order, std::uint8_t PadByte = 0x80,
    typename TCompress>
inline void PadBlocks(std::uint8_t* buffer, std::size_t used, std::uint64_t bits, TCompress compress)
{
    static_assert(LengthSize >= 8 && LengthSize < BlockSize);
    buffer[used++] = PadByte;
    if (used > BlockSize - LengthSize) {
        std::memset(buffer + used, 0, BlockSize - used);
        compress(static_cast<const std::uint8_t*>(buffer), std::size_t{1});
        used = 0;
    }
    std::memset(buffer + used, 0, BlockSize - used);
    if constexpr (Order == std::endian::big) {
        StoreBE64(buffer + BlockSize - 8, bits);
    } else {
        StoreLE64(buffer + BlockSize - LengthSize, bits);
    }
    compress(static_cast<const std::uint8_t*>(buffer), std::size_t{1});
}

} // namespace corva::hash
