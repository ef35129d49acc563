#include "hash/XXH3.h"
#include "MethodVectors.h"

namespace corva::hash {
namespace {

using vectortest::TMethod;

class XXH3 : public ::testing::TestWithParam<TMethod> { };

TEST_P(XXH3, MatchReferenceDigests)
{
    vectortest::ExpectVectors(GetParam(), "xxh3-vectors.tsv");
}

TEST_P(XXH3, SplitsGiveTheSameDigest)
{
    // Each short form's edges, the long form's first lengths (its last
    // stripe reaching back before the waiting bytes) and a block's edges.
    const std::size_t lengths[]
        = {0, 1, 3, 4, 8, 9, 16, 17, 128, 129, 240, 241, 256, 257, 300, 320, 321, 1024, 1025, 1088, 1089, 70000};
    vectortest::ExpectSplitInvariance(GetParam(), lengths);
}

INSTANTIATE_TEST_SUITE_P(Widths, XXH3,
    ::testing::Values(TMethod{"XXH3-64", vectortest::DigestOf<TXXH3Context, 8>(XXH3Init, XXH3Update, XXH3_64Final)},
        TMethod{"XXH3-128", vectortest::DigestOf<TXXH3Context, 16>(XXH3Init, XXH3Update, XXH3_128Final)}),
    vectortest::TMethodName{});

} // namespace
} // namespace corva::hash
