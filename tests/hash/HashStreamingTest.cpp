// The digest must not depend on how the input is split among updates or on
// where in memory it lies.
#include "hash/CryptoAPI.h"
#include "hash/HashMethods.h"
#include "support/TestInput.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corva::hash {
namespace {

// Cycles through the pattern until the input is used up, clipping the last piece to what remains.
// The pattern must not be empty and needs at least one non-zero size, or the loop would never end;
// zeros among the others become empty updates. The checks are EXPECT because the ASSERT macros
// cannot be used in a function that returns a value.
std::string HashInPieces(
    int ordinal, const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pattern)
{
    THashHandle handle;
    EXPECT_EQ(HashInit(&handle, HashMethodType(ordinal)), 0);
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < size; ++i) {
        const std::size_t piece = std::min(pattern[i % pattern.size()], size - pos);
        EXPECT_EQ(HashUpdate(&handle, data + pos, static_cast<std::int32_t>(piece)), 0);
        pos += piece;
    }
    std::string text;
    EXPECT_EQ(HashFinal(&handle, text), 0);
    return text;
}

class HashStreaming : public ::testing::TestWithParam<int> { };

TEST_P(HashStreaming, SplitsGiveTheSameDigest)
{
    // Longer than one read step, so the 262,114-byte piece is followed by more.
    const auto input = test::StreamBytes(300000);
    std::string whole;
    ASSERT_EQ(HashMethodBuffer(input.data(), static_cast<std::int32_t>(input.size()), GetParam(), whole), 0);

    // The sizes sit one below, at and one above 64 and 128, so that pieces end just before, on and
    // just after those boundaries. With 300000 bytes, the pattern of 262114 alone gives a second
    // piece of 37886.
    const std::vector<std::vector<std::size_t>> patterns{
        {1},
        {63},
        {64},
        {65},
        {127},
        {128},
        {129},
        {262114},
        {1, 0, 63, 64, 0, 65, 127, 0, 0, 128, 129, 262114},
        {262114, 0, 1, 63},
    };
    for (const auto& pattern : patterns) {
        EXPECT_EQ(HashInPieces(GetParam(), input.data(), input.size(), pattern), whole)
            << "pieces starting with " << pattern.front();
    }
}

TEST_P(HashStreaming, AlignmentDoesNotMatter)
{
    const auto input = test::StreamBytes(1000);
    std::string expected;
    ASSERT_EQ(HashMethodBuffer(input.data(), 1000, GetParam(), expected), 0);
    // The 8 spare bytes leave room for the largest offset: 7 + 1000 is within 1008.
    std::vector<std::uint8_t> shifted(1000 + 8);
    for (std::size_t offset = 1; offset < 8; ++offset) {
        std::memcpy(shifted.data() + offset, input.data(), input.size());
        std::string text;
        ASSERT_EQ(HashMethodBuffer(shifted.data() + offset, 1000, GetParam(), text), 0);
        EXPECT_EQ(text, expected) << "offset " << offset;
    }
}

// Range leaves out its end, so the ordinals are 0 to HashMethodCount - 1. The method name becomes
// part of the test name, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllMethods, HashStreaming, ::testing::Range(0, HashMethodCount),
    [](const ::testing::TestParamInfo<int>& param) { return HashMethodName(param.param); });

} // namespace
} // namespace corva::hash
