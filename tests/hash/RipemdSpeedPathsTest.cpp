// The word-entry compression functions go through the same block function as
// the byte stream, by way of a little-endian copy; a message padded here and
// compressed word by word must give the digest the stream gives.
#include "hash/CryptoAPI.h"
#include "hash/CryptoUtils.h"
#include "hash/RIPEMD.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corva::hash {
namespace {

struct TWidth {
    std::uint32_t HashType;
    int Words;
    void (*Init)(TRIPEMDContext&);
    void (*Compress)(std::uint32_t state[5], const std::uint32_t words[16]);
};

// 0x80, zeros, then the bit length as a 64-bit little-endian number.
std::vector<std::uint32_t> PaddedWords(const std::vector<std::uint8_t>& message)
{
    std::vector<std::uint8_t> bytes(message);
    bytes.push_back(0x80);
    while (bytes.size() % 64 != 56) {
        bytes.push_back(0);
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    std::vector<std::uint32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = LoadLE32(bytes.data() + 4 * i);
    }
    return words;
}

TEST(RipemdPaths, WordEntryMatchesByteStream)
{
    const TWidth widths[] = {
        {HASH_RIPEMD128, 4, RIPEMD128Init, RIPEMD128Compress},
        {HASH_RIPEMD160, 5, RIPEMD160Init, RIPEMD160Compress},
    };
    for (const auto& width : widths) {
        // One, two and three blocks, every split of the padding between them.
        for (std::size_t length = 0; length <= 184; ++length) {
            std::vector<std::uint8_t> message(length);
            for (std::size_t i = 0; i < length; ++i) {
                message[i] = static_cast<std::uint8_t>(i * 131 + 7);
            }
            TRIPEMDContext context{};
            width.Init(context);
            const auto words = PaddedWords(message);
            for (std::size_t block = 0; block < words.size(); block += 16) {
                width.Compress(context.State, words.data() + block);
            }
            std::string fromWords;
            for (int i = 0; i < width.Words; ++i) {
                AppendHexDigits(fromWords, ByteSwap32(context.State[i]), 8);
            }
            std::string fromStream;
            ASSERT_EQ(
                HashBuffer(width.HashType, message.data(), static_cast<std::int32_t>(length), fromStream), HASH_OK);
            EXPECT_EQ(fromWords, fromStream) << "type " << width.HashType << ", length " << length;
        }
    }
}

} // namespace
} // namespace corva::hash
