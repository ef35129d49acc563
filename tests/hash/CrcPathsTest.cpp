// Every CRC-32 path must give the portable result for any length, alignment,
// starting register and split of the input.
#include "CodePathTesting.h"
#include "hash/CRC.h"
#include "support/TestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace corva::hash {
namespace {

// Copies bytes to a given distance past a 64-byte boundary, ending exactly at
// the end of their allocation, so that a sanitizer build catches any read
// past the input and the wide loads meet every alignment.
class TPlacedBytes {
public:
    TPlacedBytes(const std::uint8_t* bytes, std::size_t length, std::size_t misalign)
        : Memory(static_cast<std::uint8_t*>(::operator new(misalign + length, Alignment)))
        , Data(Memory + misalign)
    {
        if (length != 0) {
            std::memcpy(Data, bytes, length);
        }
    }
    TPlacedBytes(const TPlacedBytes&) = delete;
    TPlacedBytes& operator=(const TPlacedBytes&) = delete;
    ~TPlacedBytes() { ::operator delete(Memory, Alignment); }

    const std::uint8_t* data() const { return Data; }

private:
    static constexpr std::align_val_t Alignment{64};
    std::uint8_t* Memory;
    std::uint8_t* Data;
};

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::mt19937& random)
{
    std::vector<std::uint8_t> bytes(n);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

std::string Hex(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

class CrcPath : public pathtest::TCodePathTest<TCRC32Update> { };

TEST(CrcPaths, KnownDigests)
{
    const struct {
        std::string Id;
        const char* Digest;
    } cases[] = {
        {"text:123456789", "cbf43926"},
        {"text:12345678901234567890123456789012345678901234567890123456789012345678901234567890", "7ca94a72"},
        {"S:128", "5a933db8"},
        {"S:130", "f61dc8ef"},
        {"S:255", "6f741c11"},
        {"S:256", "ec03ec4a"},
        {"S:4096", "fb4b3c06"},
        {"S:65549", "bc212d80"},
        {"S:1048583", "1ce38fa4"},
        {"million-a", "dc25bfbc"},
    };
    for (const TCodePath<TCRC32Update>& path : pathtest::RunnablePaths(CRC32Paths())) {
        for (const auto& c : cases) {
            const std::vector<std::uint8_t> input = test::InputFromId(c.Id);
            const std::uint32_t crc = path.Function(0xFFFFFFFFU, input.data(), input.size()) ^ 0xFFFFFFFFU;
            EXPECT_EQ(Hex(crc), c.Digest) << path.Name << " on " << c.Id.substr(0, 20);
        }
    }
}

// Byte by byte through the short sizes, where the paths switch between
// tables, single blocks and their unrolled loops, at several alignments and
// from random registers.
TEST_P(CrcPath, ShortInputsMatchPortable)
{
    std::mt19937 random(11);
    const std::vector<std::uint8_t> source = RandomBytes(600, random);
    for (std::size_t length = 0; length <= source.size(); ++length) {
        for (const std::size_t misalign : {0U, 1U, 5U, 16U, 37U, 63U}) {
            const TPlacedBytes input(source.data() + source.size() - length, length, misalign);
            const auto crc = static_cast<std::uint32_t>(random());
            ASSERT_EQ(Path().Function(crc, input.data(), length), CRC32UpdatePortable(crc, input.data(), length))
                << "length " << length << ", misalign " << misalign;
        }
    }
}

TEST_P(CrcPath, LargeInputsMatchPortable)
{
    std::mt19937 random(13);
    const std::vector<std::uint8_t> source = RandomBytes((3U << 20) + 61, random);
    for (const std::size_t length : {std::size_t{1023}, std::size_t{4096}, std::size_t{4097}, std::size_t{65536 + 13},
             std::size_t{262144}, std::size_t{(1U << 20) + 7}, source.size()}) {
        for (const std::size_t misalign : {0U, 13U}) {
            const TPlacedBytes input(source.data(), length, misalign);
            const auto crc = static_cast<std::uint32_t>(random());
            EXPECT_EQ(Path().Function(crc, input.data(), length), CRC32UpdatePortable(crc, input.data(), length))
                << "length " << length << ", misalign " << misalign;
        }
    }
}

CORVA_INSTANTIATE_CODE_PATHS(CrcPath, CRC32Paths());

// Any path continues where any other stopped, in pieces that straddle the
// block and loop sizes.
TEST(CrcPaths, PiecesThroughMixedPathsMatchWhole)
{
    std::mt19937 random(17);
    const std::vector<std::uint8_t> source = RandomBytes(5000, random);
    const std::vector<TCodePath<TCRC32Update>> paths = pathtest::RunnablePaths(CRC32Paths());
    const std::uint32_t expected = CRC32UpdatePortable(0xFFFFFFFFU, source.data(), source.size());
    const std::size_t pieceSizes[] = {1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 511, 1000};
    for (std::size_t first = 0; first < paths.size(); ++first) {
        for (const std::size_t piece : pieceSizes) {
            std::uint32_t crc = 0xFFFFFFFFU;
            std::size_t done = 0;
            for (std::size_t i = first; done < source.size(); ++i) {
                const std::size_t take = std::min(piece + i % 3, source.size() - done);
                crc = paths[i % paths.size()].Function(crc, source.data() + done, take);
                done += take;
            }
            EXPECT_EQ(crc, expected) << "pieces of " << piece << " from " << paths[first].Name;
        }
    }
}

} // namespace
} // namespace corva::hash
