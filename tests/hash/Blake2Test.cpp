/*
 * Puts BLAKE2b and BLAKE2s through the same two parameterized checks, reference vectors and split
 * input, with each variant's init, update and final functions wrapped as one method.
 */
#include "hash/BLAKE2.h"
#include "MethodVectors.h"

namespace corva::hash {
namespace {

using vectortest::TMethod;

class BLAKE2 : public ::testing::TestWithParam<TMethod> { };

TEST_P(BLAKE2, MatchReferenceDigests)
{
    vectortest::ExpectVectors(GetParam(), "blake2-vectors.tsv");
}

// Lengths on a block boundary matter because BLAKE2 flags the last block: 128 bytes fill one
// BLAKE2b block but two BLAKE2s blocks.
TEST_P(BLAKE2, SplitsGiveTheSameDigest)
{
    // Around one and two blocks of either variant, and many blocks.
    const std::size_t lengths[] = {0, 1, 63, 64, 65, 127, 128, 129, 192, 256, 257, 100000};
    vectortest::ExpectSplitInvariance(GetParam(), lengths);
}

INSTANTIATE_TEST_SUITE_P(Variants, BLAKE2,
    ::testing::Values(
        TMethod{"BLAKE2b", vectortest::DigestOf<TBLAKE2bContext, 64>(BLAKE2bInit, BLAKE2bUpdate, BLAKE2bFinal)},
        TMethod{"BLAKE2s", vectortest::DigestOf<TBLAKE2sContext, 32>(BLAKE2sInit, BLAKE2sUpdate, BLAKE2sFinal)}),
    vectortest::TMethodName{});

} // namespace
} // namespace corva::hash
