// XXH3's stripe step gives the same accumulators on every path: runs of
// every length within a block, every secret offset a run can start at, and
// unaligned input.
#include "CodePathTesting.h"
#include "hash/XXH3.h"
#include "support/TestInput.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace corva::hash {
namespace {

using TAcc = std::array<std::uint64_t, 8>;

class Xxh3Path : public pathtest::TCodePathTest<TXXH3Accumulate> { };

TEST_P(Xxh3Path, MatchesPortable)
{
    const auto input = test::StreamBytes(16 * 64 + 3);
    const auto secret = test::StreamBytes(1000); // any bytes will do as the key
    for (const std::size_t offset : {0, 1, 3}) {
        for (std::size_t start = 0; start < 16; ++start) {
            for (std::size_t stripes = 0; start + stripes <= 16; ++stripes) {
                TAcc expected{1, 2, 3, 4, 0xFFFFFFFFFFFFFFFFULL, 6, 7, 0x8000000000000000ULL};
                TAcc actual = expected;
                XXH3AccumulatePortable(expected.data(), input.data() + offset, secret.data() + 8 * start, stripes);
                Path().Function(actual.data(), input.data() + offset, secret.data() + 8 * start, stripes);
                EXPECT_EQ(actual, expected) << stripes << " stripes from " << start << " at offset " << offset;
            }
        }
    }
}

CORVA_INSTANTIATE_CODE_PATHS(Xxh3Path, XXH3Paths());

TEST(Xxh3Paths, ChoiceFollowsTheFeatures)
{
    TCpuFeatures all{.Ssse3 = true, .Sse41 = true, .Avx = true, .Avx2 = true};
    EXPECT_STREQ(ChoosePath(XXH3Paths(), TCpuFeatures{}).Name, "portable");
#if defined(CORVA_HASH_X86)
    EXPECT_STREQ(ChoosePath(XXH3Paths(), all).Name, "avx2");
    all.Avx2 = false;
#endif
    EXPECT_STREQ(ChoosePath(XXH3Paths(), all).Name, "portable");
}

} // namespace
} // namespace corva::hash
