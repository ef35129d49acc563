#include "hash/BLAKE3.h"
#include "MethodVectors.h"

namespace corva::hash {
namespace {

const vectortest::TMethod kBLAKE3{
    "BLAKE3", vectortest::DigestOf<TBLAKE3Context, 32>(BLAKE3Init, BLAKE3Update, BLAKE3Final)};

TEST(BLAKE3, MatchReferenceDigests)
{
    vectortest::ExpectVectors(kBLAKE3, "blake3-vectors.tsv");
}

TEST(BLAKE3, SplitsGiveTheSameDigest)
{
    // Around a block, a chunk, trees of two to four chunks and an uneven
    // tree of many.
    const std::size_t lengths[] = {0, 1, 64, 65, 1023, 1024, 1025, 2048, 2049, 3073, 4096, 4097, 200000};
    vectortest::ExpectSplitInvariance(kBLAKE3, lengths);
}

} // namespace
} // namespace corva::hash
