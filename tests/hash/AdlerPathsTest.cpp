// Every Adler-32 implementation must give exactly the portable results: for
// every short length, alignment and starting value, for long runs of 0xFF
// (the largest sums between reductions) and when fed in pieces.
#include "CodePathTesting.h"
#include "hash/Adler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace corva::hash {
namespace {

std::string Hex(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

constexpr std::uint32_t kBase = 65521;

// Starting values: the initial one, both sums zero, both at their largest
// reduced value, and both beyond the modulus (which no update produces, but
// every path must treat alike).
constexpr std::uint32_t kStarts[] = {1, 0, (kBase - 1) * 0x10001U, 0xFFFFFFFFU};

class AdlerPath : public pathtest::TCodePathTest<TAdler32Update> { };

std::uint32_t RunPath(const TCodePath<TAdler32Update>& path, std::uint32_t adler, const std::vector<std::uint8_t>& data)
{
    return path.Function(adler, data.data(), data.size());
}

TEST(AdlerPaths, KnownValues)
{
    // Independent values (zlib's adler32 of the same bytes).
    const struct {
        std::string Text;
        const char* Expected;
    } texts[] = {
        {"", "00000001"},
        {"a", "00620062"},
        {"abc", "024d0127"},
        {"Wikipedia", "11e60398"},
        {"abcdefghijklmnopqrstuvwxyz", "90860b20"},
        {std::string(1000000, 'a'), "15d870f9"},
    };
    const std::vector<TCodePath<TAdler32Update>> paths = pathtest::RunnablePaths(Adler32Paths());
    for (const auto& path : paths) {
        for (const auto& t : texts) {
            const std::vector<std::uint8_t> bytes(t.Text.begin(), t.Text.end());
            EXPECT_EQ(Hex(RunPath(path, 1, bytes)), t.Expected)
                << path.Name << ": " << t.Text.size() << " bytes of text";
        }
    }
    const struct {
        std::size_t Length;
        std::uint8_t Fill;
        const char* Expected;
    } fills[] = {
        {1000, 0x00, "03e80001"},
        {5552, 0xFF, "f18f9b8c"},
        {5553, 0xFF, "8e299c8b"},
        {4311808, 0xFF, "09620c44"},
        {std::size_t{1} << 23, 0xFF, "484778ea"},
    };
    for (const auto& f : fills) {
        const std::vector<std::uint8_t> bytes(f.Length, f.Fill);
        for (const auto& path : paths) {
            EXPECT_EQ(Hex(RunPath(path, 1, bytes)), f.Expected)
                << path.Name << ": " << f.Length << " bytes of " << int{f.Fill};
        }
    }
}

// Each input ends exactly at the end of its allocation, so a sanitizer build
// catches reads past the last byte.
TEST_P(AdlerPath, MatchesPortableOnShortInputsAtEveryAlignment)
{
    std::mt19937 random(11);
    for (std::size_t length = 0; length <= 600; ++length) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            std::vector<std::uint8_t> buffer(offset + length);
            const bool saturated = (offset & 1) != 0;
            for (auto& byte : buffer) {
                byte = saturated ? 0xFF : static_cast<std::uint8_t>(random());
            }
            const std::uint8_t* data = buffer.data() + offset;
            for (const std::uint32_t start : kStarts) {
                ASSERT_EQ(Hex(Path().Function(start, data, length)), Hex(Adler32UpdatePortable(start, data, length)))
                    << length << " bytes at offset " << offset << (saturated ? " of 0xFF" : "") << " from "
                    << Hex(start);
            }
        }
    }
}

TEST_P(AdlerPath, MatchesPortableOnLongInputs)
{
    // All 0xFF, the largest sums: whole reduction blocks of the vector paths
    // (2,882,048 and 4,417,792 bytes), a byte either side, and several blocks
    // with odd ends. Random bytes at a few sizes between.
    const std::vector<std::uint8_t> ones((std::size_t{9} << 20) + 100, 0xFF);
    for (const std::size_t length :
        {std::size_t{2882047}, std::size_t{2882048}, std::size_t{2882049}, std::size_t{4417791}, std::size_t{4417792},
            std::size_t{4417793}, std::size_t{2 * 2882048 + 63}, std::size_t{2 * 4417792 + 65}, ones.size() - 1}) {
        for (const std::uint32_t start : kStarts) {
            ASSERT_EQ(Hex(Path().Function(start, ones.data(), length)),
                Hex(Adler32UpdatePortable(start, ones.data(), length)))
                << length << " bytes of 0xFF from " << Hex(start);
        }
    }
    std::mt19937 random(5);
    std::vector<std::uint8_t> bytes(std::size_t{5} << 20);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (const std::size_t length : {4096U, 65536U + 17U, 262144U, 1000003U, 5U << 20}) {
        EXPECT_EQ(Hex(Path().Function(1, bytes.data() + 1, length - 1)),
            Hex(Adler32UpdatePortable(1, bytes.data() + 1, length - 1)))
            << length - 1 << " random bytes";
    }
}

// Fed in pieces, each call picking up the value the last one returned.
TEST(AdlerPaths, PiecesGiveTheWholeResult)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes(300000);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() | 0xF0);
    }
    const std::string whole = Hex(Adler32UpdatePortable(1, bytes.data(), bytes.size()));
    const std::vector<std::vector<std::size_t>> patterns{
        {1}, {31}, {32}, {33}, {63}, {64}, {65}, {0, 127, 128, 129}, {4095, 1, 4097}, {65536 + 7}, {262114}};
    for (const auto& path : pathtest::RunnablePaths(Adler32Paths())) {
        for (const auto& pattern : patterns) {
            std::uint32_t adler = 1;
            std::size_t pos = 0;
            for (std::size_t i = 0; pos < bytes.size(); ++i) {
                const std::size_t piece = std::min(pattern[i % pattern.size()], bytes.size() - pos);
                adler = path.Function(adler, bytes.data() + pos, piece);
                pos += piece;
            }
            EXPECT_EQ(Hex(adler), whole) << path.Name << ": pieces of " << pattern.front()
                                         << (pattern.size() > 1 ? ", ..." : "");
        }
    }
}

CORVA_INSTANTIATE_CODE_PATHS(AdlerPath, Adler32Paths());

} // namespace
} // namespace corva::hash
