// Tiger gives the same state on every block function: the BEXTR one differs
// only in how the index bytes are taken out of a word, so every byte position
// must be hit with every value (random blocks do that), for each pass count
// the engine accepts and any input alignment.
#include "CodePathTesting.h"
#include "hash/Tiger.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <vector>

namespace corva::hash {
namespace {

using State = std::array<std::uint64_t, 3>;

class TigerPath : public pathtest::TCodePathTest<TTigerCompress> { };

// Each input ends exactly at its allocation's end, so a sanitizer build
// catches a read past the last block; the offsets move it off alignment.
TEST_P(TigerPath, AgreesWithPortableOnRandomBlocks)
{
    std::mt19937_64 random(192);
    for (const int passes : {3, 1, 2, 4, 7}) {
        for (const std::size_t blocks : {0U, 1U, 2U, 3U, 8U, 65U, 1000U}) {
            for (const std::size_t offset : {0U, 1U, 7U, 13U}) {
                std::vector<std::uint8_t> buffer(offset + 64 * blocks);
                for (auto& byte : buffer) {
                    byte = static_cast<std::uint8_t>(random());
                }
                State expected{random(), random(), random()};
                State actual = expected;
                TigerCompressPortable(expected.data(), buffer.data() + offset, blocks, passes);
                Path().Function(actual.data(), buffer.data() + offset, blocks, passes);
                ASSERT_EQ(actual, expected) << passes << " passes, " << blocks << " blocks, offset " << offset;
            }
        }
    }
}

CORVA_INSTANTIATE_CODE_PATHS(TigerPath, TigerPaths());

} // namespace
} // namespace corva::hash
