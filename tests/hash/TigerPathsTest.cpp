// Tiger gives the same state on every block function: the BEXTR one differs
// only in how the index bytes are taken out of a word, so every byte position
// must be hit with every value (random blocks do that), for each pass count
// the engine accepts and any input alignment.
#include "hash/CpuFeatures.h"
#include "hash/Tiger.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace corva::hash {
namespace {

using State = std::array<std::uint64_t, 3>;

bool BmiUsable()
{
#if defined(CORVA_HASH_X86)
    return CpuFeatures().Bmi1;
#else
    return false;
#endif
}

TEST(TigerPaths, ChoiceFollowsTheProcessor)
{
    const std::string name = TigerImplementationName();
    std::cout << "[          ] tiger implementation: " << name << "\n";
    EXPECT_EQ(name, !PortableForced() && BmiUsable() ? "bmi" : "portable");
}

// Each input ends exactly at its allocation's end, so a sanitizer build
// catches a read past the last block; the offsets move it off alignment.
TEST(TigerPaths, BlockFunctionsAgreeOnRandomBlocks)
{
#if defined(CORVA_HASH_X86)
    if (!BmiUsable()) {
        GTEST_SKIP() << "the processor has no BMI1";
    }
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
                TigerBlocksPortable(expected.data(), buffer.data() + offset, blocks, passes);
                TigerBlocksBmi(actual.data(), buffer.data() + offset, blocks, passes);
                ASSERT_EQ(actual, expected) << passes << " passes, " << blocks << " blocks, offset " << offset;
            }
        }
    }
#else
    GTEST_SKIP() << "no accelerated Tiger path in this build";
#endif
}

} // namespace
} // namespace corva::hash
