// BLAKE3's chunk step gives the same chaining values on every path: the
// vector ones hash several chunks at once, so chunk counts that leave lanes
// empty, counters whose low word carries, and input alignment are the cases
// that matter.
#include "CodePathTesting.h"
#include "hash/BLAKE3.h"
#include "support/TestInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace corva::hash {
namespace {

using TCVs = std::vector<std::array<std::uint32_t, 8>>;

TCVs ChunkCVs(TBLAKE3HashChunks hashChunks, const std::uint8_t* data, std::size_t chunks, std::uint64_t counter)
{
    TCVs cvs(chunks);
    hashChunks(data, chunks, counter, reinterpret_cast<std::uint32_t(*)[8]>(cvs.data()));
    return cvs;
}

class Blake3Path : public pathtest::TCodePathTest<TBLAKE3HashChunks> { };

TEST_P(Blake3Path, MatchesPortable)
{
    const auto input = test::StreamBytes(17 * 1024 + 3);
    const std::uint64_t counters[] = {0, 5, 0xFFFFFFFCULL, 0x123456789ULL};
    for (const std::size_t offset : {0, 1, 3}) {
        for (std::size_t chunks = 1; chunks <= 17; ++chunks) {
            for (const std::uint64_t counter : counters) {
                EXPECT_EQ(ChunkCVs(Path().Function, input.data() + offset, chunks, counter),
                    ChunkCVs(BLAKE3HashChunksPortable, input.data() + offset, chunks, counter))
                    << chunks << " chunks from counter " << counter << " at offset " << offset;
            }
        }
    }
}

CORVA_INSTANTIATE_CODE_PATHS(Blake3Path, BLAKE3Paths());

TEST(Blake3Paths, ChoiceFollowsTheFeatures)
{
    TCpuFeatures all{.Ssse3 = true, .Sse41 = true, .Avx = true, .Avx2 = true};
    EXPECT_STREQ(ChoosePath(BLAKE3Paths(), TCpuFeatures{}).Name, "portable");
#if defined(CORVA_HASH_X86)
    EXPECT_STREQ(ChoosePath(BLAKE3Paths(), all).Name, "avx2");
    all.Avx2 = false;
#endif
    EXPECT_STREQ(ChoosePath(BLAKE3Paths(), all).Name, "portable");
}

} // namespace
} // namespace corva::hash
