// Every reference vector, grouped by method so a failure names its method.
#include "hash/HashMethods.h"
#include "support/TestInput.h"
#include "support/VectorFile.h"

#include <gtest/gtest.h>

#include <map>

namespace corva::hash {
namespace {

using test::TVector;

// The file is read on the first call, not during static initialisation, and the same map then
// serves each later case in the process.
const std::map<std::string, std::vector<TVector>>& VectorsByMethod()
{
    static const auto vectors = test::ReadVectorFile("hash-vectors.tsv");
    return vectors;
}

class HashVectors : public ::testing::TestWithParam<int> { };

TEST_P(HashVectors, MatchReferenceDigests)
{
    const std::string name = HashMethodName(GetParam());
    const auto it = VectorsByMethod().find(name);
    // Has to stop the test here, as the lines below dereference the iterator.
    ASSERT_NE(it, VectorsByMethod().end()) << "no vectors for " << name;
    // Guards against a truncated vector file, with which the loop would pass after checking little
    // or nothing.
    ASSERT_GE(it->second.size(), 100U);
    for (const TVector& v : it->second) {
        const auto input = test::InputFromId(v.InputId);
        // Confirms that the input was rebuilt at the recorded length first, so a digest mismatch
        // below is not mistaken for a wrongly generated input.
        ASSERT_EQ(input.size(), v.Length) << v.InputId;
        std::string text;
        ASSERT_EQ(HashMethodBuffer(input.data(), static_cast<std::int32_t>(input.size()), GetParam(), text), 0);
        EXPECT_EQ(text, v.Digest) << name << " of " << v.InputId.substr(0, 40) << " (" << v.Length << " bytes)";
    }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, HashVectors, ::testing::Range(0, HashMethodCount),
    [](const ::testing::TestParamInfo<int>& param) { return HashMethodName(param.param); });

// A failed call is recorded by EXPECT and the text is returned anyway, so the caller's comparison
// still runs.
std::string Digest(int ordinal, const std::vector<std::uint8_t>& input)
{
    std::string text;
    EXPECT_EQ(HashMethodBuffer(input.data(), static_cast<std::int32_t>(input.size()), ordinal, text), 0);
    return text;
}

// Values this engine's digest files depend on: the checksum carry rule of
// GOST and the word order of the Tiger text.
TEST(HashVectorsExtra, GostCarryRuleAndTigerWordOrder)
{
    // Two 32-byte blocks whose sum carries throughout. Taken as 32-bit words, the lowest gives
    // FFFFFFFF + FEFEFEFE = FEFEFEFD with a carry; the next, with that carry added, gives FEFEFEFE
    // and carries again. The sum then equals one of its addends, a case in which a carry test by
    // comparison is easily wrong.
    std::vector<std::uint8_t> ffThenFe(32, 0xFF);
    ffThenFe.insert(ffThenFe.end(), 32, 0xFE);
    EXPECT_EQ(Digest(static_cast<int>(THashMethod::GOST), ffThenFe),
        "1176b480364772f5997ec14e720922d7c3131268cc24960c72ac1d5972fbfb04");
    EXPECT_EQ(Digest(static_cast<int>(THashMethod::GOST), {}),
        "ce85b99cc46752fffee35cab9a7b0278abb4c2d2055cff685af4912c49490f8d");
    EXPECT_EQ(Digest(static_cast<int>(THashMethod::TIGER192), {}), "24f0130c63ac933216166e76b1bb925ff373de2d49584e7a");
    const std::vector<std::uint8_t> abc{'a', 'b', 'c'};
    // The 160-bit text is the first 40 digits of the 192-bit digest of the same input, which
    // HashApiTest.cpp checks in full.
    EXPECT_EQ(Digest(static_cast<int>(THashMethod::TIGER160), abc), "f258c1e88414ab2a527ab541ffc5b8bf935f7b95");
    EXPECT_EQ(Digest(static_cast<int>(THashMethod::CRC32), {'1', '2', '3', '4', '5', '6', '7', '8', '9'}), "cbf43926");
    // Worked by hand: the low half is 1 + 97 + 98 + 99 = 295 = 0x0127, and the high half sums the
    // running values, 98 + 196 + 295 = 589 = 0x024d.
    EXPECT_EQ(Digest(static_cast<int>(THashMethod::ADLER32), abc), "024d0127");
}

} // namespace
} // namespace corva::hash
