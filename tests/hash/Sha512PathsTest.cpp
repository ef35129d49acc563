// SHA-384/SHA-512 give the same digests on every block function: the AVX2
// one computes two blocks' schedules at once, so block counts, pairs, a lone
// last block and input alignment are the cases that matter.
#include "CodePathTesting.h"
#include "hash/CryptoUtils.h"
#include "hash/SHA.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace corva::hash {
namespace {

using State = std::array<std::uint64_t, 8>;

class Sha512Path : public pathtest::TCodePathTest<TSHACompress64> { };

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// The message padded as FIPS 180-4 5.1.2 says, written here independently of
// the engine: 0x80, zeros, then the bit length in the last 16 bytes.
std::vector<std::uint8_t> Padded(const std::uint8_t* message, std::size_t length)
{
    const std::size_t total = (length + 17 + 127) / 128 * 128;
    std::vector<std::uint8_t> padded(total, 0);
    if (length != 0) {
        std::memcpy(padded.data(), message, length);
    }
    padded[length] = 0x80;
    const std::uint64_t bits = static_cast<std::uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i) {
        padded[total - 1 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return padded;
}

std::string Hex(const State& state, int words)
{
    std::string text;
    char digits[17];
    for (int i = 0; i < words; ++i) {
        std::snprintf(
            digits, sizeof digits, "%016llx", static_cast<unsigned long long>(state[static_cast<std::size_t>(i)]));
        text += digits;
    }
    return text;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    AppendHexBytes(text, bytes, count);
    return text;
}

// Whole blocks: every count up to a few pairs, with each input ending exactly
// at its allocation's end so a sanitizer build catches a read past the last
// block (a lone last block must not pull in a neighbour).
TEST_P(Sha512Path, AgreesWithPortableOnRandomBlocks)
{
    std::mt19937 random(512);
    std::vector<std::size_t> counts;
    for (std::size_t n = 0; n <= 9; ++n) {
        counts.push_back(n);
    }
    for (const std::size_t n : {16U, 17U, 63U, 64U, 255U, 2049U}) {
        counts.push_back(n);
    }
    for (const std::size_t blocks : counts) {
        for (const std::size_t offset : {0U, 1U, 3U, 8U, 15U, 16U, 31U}) {
            const auto buffer = RandomBytes(random, offset + 128 * blocks);
            State expected{};
            for (auto& word : expected) {
                word = (static_cast<std::uint64_t>(random()) << 32) | random();
            }
            State actual = expected;
            SHA512CompressPortable(expected.data(), buffer.data() + offset, blocks);
            Path().Function(actual.data(), buffer.data() + offset, blocks);
            ASSERT_EQ(actual, expected) << blocks << " blocks at offset " << offset;
        }
    }
    // All-zero and all-one words in state and message drive every carry.
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        const std::vector<std::uint8_t> buffer(3 * 128, fill);
        State expected{};
        expected.fill(fill == 0 ? 0ULL : ~0ULL);
        State actual = expected;
        SHA512CompressPortable(expected.data(), buffer.data(), 3);
        Path().Function(actual.data(), buffer.data(), 3);
        EXPECT_EQ(actual, expected) << "fill " << int{fill};
    }
}

CORVA_INSTANTIATE_CODE_PATHS(Sha512Path, SHA512Paths());

// Every message length up to and past four blocks, at odd alignments: each
// path over the independently padded message gives the same state, and the
// engine's own digest (padding, active path, rendering) matches it, for
// SHA-512 and for SHA-384 with its own initial values and six words.
TEST(Sha512Paths, EveryLengthMatchesPortableAndTheEngine)
{
    const auto paths = pathtest::RunnablePaths(SHA512Paths());
    std::mt19937 random(384);
    const auto source = RandomBytes(random, 700);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 600; ++n) {
        lengths.push_back(n);
    }

    struct TVariant {
        const char* Name;
        void (*Init)(TSHA512Context&);
        void (*Final)(TSHA512Context&, std::uint8_t*);
        int Words;
    };
    const TVariant variants[] = {{"SHA-512", SHA512Init, SHA512Final, 8}, {"SHA-384", SHA384Init, SHA384Final, 6}};
    for (const TVariant& variant : variants) {
        TSHA512Context initial{};
        variant.Init(initial);
        for (const std::size_t length : lengths) {
            const std::size_t offset = length % 7 * 5; // 0, 5, ..., 30
            const std::vector<std::uint8_t> message(source.begin() + static_cast<std::ptrdiff_t>(offset),
                source.begin() + static_cast<std::ptrdiff_t>(offset + length));

            const auto padded = Padded(message.data(), length);
            std::vector<std::uint8_t> shifted(offset + padded.size());
            std::memcpy(shifted.data() + offset, padded.data(), padded.size());
            State expected{};
            std::memcpy(expected.data(), initial.State, sizeof initial.State);
            SHA512CompressPortable(expected.data(), padded.data(), padded.size() / 128);
            for (const auto& path : paths) {
                State actual{};
                std::memcpy(actual.data(), initial.State, sizeof initial.State);
                path.Function(actual.data(), shifted.data() + offset, padded.size() / 128);
                ASSERT_EQ(actual, expected) << variant.Name << " " << path.Name << ": length " << length;
            }

            TSHA512Context context = initial;
            SHA512Update(context, message.data(), message.size());
            std::uint8_t digest[64];
            variant.Final(context, digest);
            ASSERT_EQ(Hex(digest, 8 * static_cast<std::size_t>(variant.Words)), Hex(expected, variant.Words))
                << variant.Name << ": length " << length;
        }
    }
}

// FIPS 180-4 examples on each path directly, so a wrong portable path cannot
// hide behind an accelerated one agreeing with it.
TEST(Sha512Paths, KnownDigestsOnEveryPath)
{
    struct TCase {
        std::string Message;
        const char* Sha512;
    };
    const TCase cases[] = {
        {"abc",
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
            "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    const auto paths = pathtest::RunnablePaths(SHA512Paths());
    TSHA512Context initial{};
    SHA512Init(initial);
    for (const TCase& c : cases) {
        const auto padded = Padded(reinterpret_cast<const std::uint8_t*>(c.Message.data()), c.Message.size());
        for (const auto& path : paths) {
            State state{};
            std::memcpy(state.data(), initial.State, sizeof initial.State);
            path.Function(state.data(), padded.data(), padded.size() / 128);
            EXPECT_EQ(Hex(state, 8), c.Sha512) << path.Name << ": " << c.Message.size() << " bytes";
        }
    }
}

} // namespace
} // namespace corva::hash
