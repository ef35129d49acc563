// CRC-32C against its vectors and a bit-at-a-time register, and every
// accelerated path against the portable one.
#include "hash/CRC32C.h"
#include "CodePathTesting.h"
#include "MethodTesting.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace corva::hash {
namespace {

// MakeDigest takes a pointer to a function with exactly this signature, and this wrapper provides
// one for CRC32CFinal.
void Final(std::uint32_t& crc, std::uint8_t* digest)
{
    CRC32CFinal(crc, digest);
}

// The context is the bare 32-bit register, and the digest is 4 bytes, so 8 hexadecimal digits.
const methodtest::TMethod kMethods[] = {
    {"CRC32C", "crc32c-vectors.tsv", methodtest::MakeDigest<std::uint32_t, 4>(CRC32CInit, CRC32CUpdate, Final)},
};

CORVA_INSTANTIATE_METHOD_TESTS(Crc32c, kMethods);

// The register shifted one bit at a time by the reflected polynomial: nothing
// shared with the tables but the polynomial's definition.
std::uint32_t BitwiseRegister(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    // Each byte is folded into the low end of the register, then eight shifts push it out, with
    // the polynomial XORed in whenever the bit shifted out was 1. A register of 1 becomes
    // 0x82F63B78 after one step. There is no initial or final inversion here, so the result
    // compares directly with what a path's function returns.
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1U) != 0 ? 0x82F63B78U : 0U);
        }
    }
    return crc;
}

// The generator is passed by reference so that it advances: the registers a test draws later
// continue the same sequence. Fixed seeds in the callers make a failure repeatable.
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::mt19937& random)
{
    std::vector<std::uint8_t> bytes(n);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Every path, from any register, at every short length and offset.
TEST(Crc32cPaths, MatchTheBitwiseRegister)
{
    std::mt19937 random(29);
    const std::vector<std::uint8_t> source = RandomBytes(600, random);
    for (const TCodePath<TCRC32CUpdate>& path : pathtest::RunnablePaths(CRC32CPaths())) {
        const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        // The path functions work on the raw register, so the inversion before and after is done
        // here. The array has no terminating zero, which makes sizeof exactly the 9 digits.
        EXPECT_EQ(path.Function(0xFFFFFFFFU, check, sizeof check) ^ 0xFFFFFFFFU, 0xE3069283U) << path.Name;
        // Stops at length 593, so that the largest offset, 7, still ends inside the 600 bytes.
        for (std::size_t length = 0; length + 7 <= source.size(); ++length) {
            for (const std::size_t offset : {0U, 3U, 7U}) {
                const auto crc = static_cast<std::uint32_t>(random());
                ASSERT_EQ(path.Function(crc, source.data() + offset, length),
                    BitwiseRegister(crc, source.data() + offset, length))
                    << path.Name << ": length " << length << ", offset " << offset;
            }
        }
    }
}

class Crc32cPath : public pathtest::TCodePathTest<TCRC32CUpdate> { };

TEST_P(Crc32cPath, LargeInputsMatchPortable)
{
    std::mt19937 random(31);
    const std::vector<std::uint8_t> source = RandomBytes((1U << 20) + 77, random);
    // Here the portable path is the reference, itself checked against the bitwise register above,
    // which would be slow at these sizes. The last length leaves 5 bytes spare, so offset 5 ends
    // exactly at the end of the source.
    for (const std::size_t length :
        {std::size_t{1023}, std::size_t{4097}, std::size_t{65536 + 13}, source.size() - 5}) {
        for (const std::size_t offset : {0U, 5U}) {
            const auto crc = static_cast<std::uint32_t>(random());
            EXPECT_EQ(Path().Function(crc, source.data() + offset, length),
                CRC32CUpdatePortable(crc, source.data() + offset, length))
                << "length " << length << ", offset " << offset;
        }
    }
}

CORVA_INSTANTIATE_CODE_PATHS(Crc32cPath, CRC32CPaths());

} // namespace
} // namespace corva::hash
