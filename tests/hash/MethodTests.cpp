// The checks every method outside the table of methods runs; each family's
// test lists its methods with CORVA_INSTANTIATE_METHOD_TESTS.
#include "MethodTesting.h"

#include <random>

namespace corva::hash::methodtest {
namespace {

// Every row of the method's file, every length from 0 to 4 KiB among them.
TEST_P(HashMethod, MatchReferenceVectors)
{
    const TMethod& method = GetParam();
    const std::vector<TVector> vectors = ReadVectors(method.VectorFile, method.Name);
    ASSERT_GE(vectors.size(), 4097U) << method.VectorFile;
    for (const TVector& v : vectors) {
        const std::vector<std::uint8_t> input = test::InputFromId(v.InputId);
        ASSERT_EQ(input.size(), v.Length) << v.InputId;
        ASSERT_EQ(method.Digest(input.data(), input.size(), {}), v.Digest) << v.InputId.substr(0, 40);
    }
}

// Fixed patterns around the block sizes (with empty updates), then random
// ones, over an input longer than most of them.
TEST_P(HashMethod, PiecesGiveTheWholeDigest)
{
    const TMethod& method = GetParam();
    const std::vector<std::uint8_t> input = test::StreamBytes(70001);
    const std::string whole = method.Digest(input.data(), input.size(), {});
    std::vector<std::vector<std::size_t>> patterns{{1}, {7}, {63, 0, 64, 65}, {71, 72, 73, 0}, {103, 104, 105},
        {135, 136, 137}, {143, 144, 145}, {167, 168, 169}, {4095, 1, 65537}};
    std::mt19937 random(23);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::size_t> pattern(1 + random() % 8);
        for (auto& piece : pattern) {
            piece = random() % (round % 2 == 0 ? 300 : 9000);
        }
        pattern.push_back(1); // never all empty
        patterns.push_back(pattern);
    }
    for (const auto& pattern : patterns) {
        ASSERT_EQ(method.Digest(input.data(), input.size(), pattern), whole)
            << "pieces of " << ::testing::PrintToString(pattern);
    }
}

TEST_P(HashMethod, AlignmentDoesNotMatter)
{
    const TMethod& method = GetParam();
    const std::vector<std::uint8_t> input = test::StreamBytes(1000);
    const std::string expected = method.Digest(input.data(), input.size(), {});
    std::vector<std::uint8_t> shifted(input.size() + 8);
    for (std::size_t offset = 1; offset < 8; ++offset) {
        std::copy(input.begin(), input.end(), shifted.begin() + static_cast<std::ptrdiff_t>(offset));
        EXPECT_EQ(method.Digest(shifted.data() + offset, input.size(), {}), expected) << "offset " << offset;
        EXPECT_EQ(method.Digest(shifted.data() + offset, input.size(), {13, 64}), expected) << "offset " << offset;
    }
}

} // namespace
} // namespace corva::hash::methodtest
