// The SHA-1 and SHA-256 block functions of every path must give exactly the
// portable results, for any number of blocks, any state and any alignment of
// the input.
#include "CodePathTesting.h"
#include "hash/SHA.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace corva::hash {
namespace {

using State = std::array<std::uint32_t, 8>;

TEST(ShaPaths, PublicCompressUsesTheActiveFunctions)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> data(5 * 64);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    State viaPublic{};
    State viaActive{};
    for (auto& word : viaPublic) {
        word = static_cast<std::uint32_t>(random());
    }
    viaActive = viaPublic;
    SHA256Compress(viaPublic.data(), data.data(), 5);
    ActiveSHA256Path().Function(viaActive.data(), data.data(), 5);
    EXPECT_EQ(viaPublic, viaActive);
    SHA1Compress(viaPublic.data(), data.data(), 5);
    ActiveSHA1Path().Function(viaActive.data(), data.data(), 5);
    EXPECT_EQ(viaPublic, viaActive);
}

// Runs both functions over random blocks and random states. Each input ends
// exactly at the end of its allocation, so a sanitizer build catches reads
// past the last block.
void CompareOnRandomData(TSHACompress32 accelerated, TSHACompress32 portable, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::size_t> blockCounts;
    for (std::size_t n = 0; n <= 33; ++n) {
        blockCounts.push_back(n);
    }
    for (const std::size_t n : {63U, 64U, 65U, 127U, 255U, 1000U, 4097U}) {
        blockCounts.push_back(n);
    }
    for (const std::size_t blocks : blockCounts) {
        for (std::size_t offset = 0; offset < 17; ++offset) {
            std::vector<std::uint8_t> buffer(offset + 64 * blocks);
            for (auto& byte : buffer) {
                byte = static_cast<std::uint8_t>(random());
            }
            State expected{};
            for (auto& word : expected) {
                word = static_cast<std::uint32_t>(random());
            }
            State actual = expected;
            portable(expected.data(), buffer.data() + offset, blocks);
            accelerated(actual.data(), buffer.data() + offset, blocks);
            ASSERT_EQ(actual, expected) << blocks << " blocks at offset " << offset;
        }
    }

    // Extreme words in state and message: all zero and all one bits.
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        std::vector<std::uint8_t> buffer(3 * 64, fill);
        State expected{};
        expected.fill(fill == 0 ? 0U : 0xFFFFFFFFU);
        State actual = expected;
        portable(expected.data(), buffer.data(), 3);
        accelerated(actual.data(), buffer.data(), 3);
        EXPECT_EQ(actual, expected) << "fill " << int{fill};
    }
}

class Sha1Path : public pathtest::TCodePathTest<TSHACompress32> { };
class Sha256Path : public pathtest::TCodePathTest<TSHACompress32> { };

TEST_P(Sha1Path, MatchesPortable)
{
    CompareOnRandomData(Path().Function, SHA1CompressPortable, 1);
}

TEST_P(Sha256Path, MatchesPortable)
{
    CompareOnRandomData(Path().Function, SHA256CompressPortable, 2);
}

CORVA_INSTANTIATE_CODE_PATHS(Sha1Path, SHA1Paths());
CORVA_INSTANTIATE_CODE_PATHS(Sha256Path, SHA256Paths());

// SHA-1 uses five of the eight state words; the other three stay as they are.
TEST(ShaPaths, SHA1LeavesUnusedStateWordsAlone)
{
    std::vector<std::uint8_t> data(64, 0x5A);
    for (const auto& path : pathtest::RunnablePaths(SHA1Paths())) {
        State state{};
        state.fill(0xA5A5A5A5U);
        path.Function(state.data(), data.data(), 1);
        EXPECT_EQ(state[5], 0xA5A5A5A5U) << path.Name;
        EXPECT_EQ(state[6], 0xA5A5A5A5U) << path.Name;
        EXPECT_EQ(state[7], 0xA5A5A5A5U) << path.Name;
    }
}

} // namespace
} // namespace corva::hash
