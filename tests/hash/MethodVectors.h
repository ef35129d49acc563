// What the tests of a family of methods outside the table share: its
// reference vectors (tests/data/<family>-vectors.tsv) and its digest of an
// input fed in pieces.
#pragma once

#include "hash/CryptoUtils.h"
#include "support/TestInput.h"
#include "support/VectorFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace corva::hash::vectortest {

using test::TVector;

// A method's digest as text of an input given to Update in pieces of these
// lengths, repeated until the input runs out (empty: in one piece).
using TDigestFunction = std::function<std::string(std::span<const std::uint8_t>, std::span<const std::size_t>)>;

struct TMethod {
    const char* Name;
    TDigestFunction Digest;
};

inline void PrintTo(const TMethod& method, std::ostream* out)
{
    *out << method.Name;
}

// A case named after its method.
struct TMethodName {
    std::string operator()(const ::testing::TestParamInfo<TMethod>& param) const
    {
        std::string name = param.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    }
};

template <typename TContext, std::size_t DigestBytes>
TDigestFunction DigestOf(void (*init)(TContext&), void (*update)(TContext&, const std::uint8_t*, std::size_t),
    void (*final)(TContext&, std::uint8_t*))
{
    return [=](std::span<const std::uint8_t> data, std::span<const std::size_t> pieces) {
        TContext context;
        init(context);
        std::size_t pos = 0;
        for (std::size_t i = 0; !pieces.empty() && pos < data.size(); ++i) {
            const std::size_t piece = std::min(pieces[i % pieces.size()], data.size() - pos);
            update(context, data.data() + pos, piece);
            pos += piece;
        }
        update(context, data.data() + pos, data.size() - pos);
        std::uint8_t digest[DigestBytes];
        final(context, digest);
        std::string text;
        AppendHexBytes(text, digest, DigestBytes);
        return text;
    };
}

// Every vector of the method in the file, which must have at least a hundred.
inline void ExpectVectors(const TMethod& method, const std::string& file)
{
    static std::map<std::string, std::map<std::string, std::vector<TVector>>> files;
    if (!files.contains(file)) {
        files[file] = test::ReadVectorFile(file);
    }
    const std::vector<TVector>& vectors = files[file][method.Name];
    ASSERT_GE(vectors.size(), 100U) << "vectors of " << method.Name << " in " << file;
    for (const TVector& v : vectors) {
        const auto input = test::InputFromId(v.InputId);
        ASSERT_EQ(input.size(), v.Length) << v.InputId;
        EXPECT_EQ(method.Digest(input, {}), v.Digest) << method.Name << " of " << v.InputId.substr(0, 40);
    }
}

// Fed in random pieces (zero-length ones too, and some longer than any
// buffer), every input gives its digest in one piece.
inline void ExpectSplitInvariance(const TMethod& method, std::span<const std::size_t> lengths)
{
    std::mt19937 random(20261218);
    const auto longest = test::StreamBytes(*std::max_element(lengths.begin(), lengths.end()));
    for (const std::size_t length : lengths) {
        const std::span<const std::uint8_t> input(longest.data(), length);
        const std::string whole = method.Digest(input, {});
        for (int round = 0; round < 3; ++round) {
            std::vector<std::size_t> pieces(64);
            for (std::size_t& piece : pieces) {
                const unsigned kind = random() % 8;
                piece = kind == 0 ? 0 : kind < 6 ? random() % 260 : random() % 70000;
            }
            EXPECT_EQ(method.Digest(input, pieces), whole)
                << method.Name << ", " << length << " bytes, round " << round;
        }
    }
}

} // namespace corva::hash::vectortest
