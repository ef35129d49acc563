// What the tests of a method outside the table of methods share: its
// Init/Update/Final behind one function, the reference vectors of its file in
// tests/data, and the checks every method must pass (each vector; the same
// digest whatever the pieces and the alignment of the input).
#pragma once

#include "hash/CryptoUtils.h"
#include "support/TestInput.h"
#include "support/VectorFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace corva::hash::methodtest {

// The lower-case hexadecimal digest of input, fed in pieces of the sizes
// given in turn (the whole input at once when there are none).
using TDigestFunction
    = std::function<std::string(const std::uint8_t* data, std::size_t length, const std::vector<std::size_t>& pieces)>;

struct TMethod {
    std::string Name; // as the vector file names it
    std::string VectorFile; // in tests/data
    TDigestFunction Digest;
};

inline void PrintTo(const TMethod& method, std::ostream* out)
{
    *out << method.Name;
}

template <typename TContext, std::size_t DigestBytes>
TDigestFunction MakeDigest(void (*init)(TContext&), void (*update)(TContext&, const std::uint8_t*, std::size_t),
    void (*final)(TContext&, std::uint8_t*))
{
    return [=](const std::uint8_t* data, std::size_t length, const std::vector<std::size_t>& pieces) {
        TContext context;
        init(context);
        std::size_t done = 0;
        for (std::size_t i = 0; done < length; ++i) {
            const std::size_t piece = pieces.empty() ? length : std::min(pieces[i % pieces.size()], length - done);
            update(context, data + done, piece);
            done += piece;
        }
        std::uint8_t digest[DigestBytes];
        final(context, digest);
        std::string text;
        AppendHexBytes(text, digest, DigestBytes);
        return text;
    };
}

using test::TVector;

// The vectors of one method in a file of tests/data, each file read once.
inline const std::vector<TVector>& ReadVectors(const std::string& file, const std::string& method)
{
    static std::map<std::string, std::map<std::string, std::vector<TVector>>> files;
    auto [entry, added] = files.try_emplace(file);
    if (added) {
        entry->second = test::ReadVectorFile(file);
    }
    return entry->second[method];
}

// The shared checks (MethodTests.cpp), instantiated for each family.
class HashMethod : public ::testing::TestWithParam<TMethod> { };

// A case named after its method: "SHA3_256".
struct TMethodName {
    std::string operator()(const ::testing::TestParamInfo<TMethod>& info) const
    {
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    }
};

} // namespace corva::hash::methodtest

// Runs the shared checks over a list of methods, as cases named
// <family>/HashMethod.<check>/<method>.
#define CORVA_INSTANTIATE_METHOD_TESTS(family, methods)                                                                \
    using HashMethod = ::corva::hash::methodtest::HashMethod;                                                          \
    INSTANTIATE_TEST_SUITE_P(family, HashMethod, ::testing::ValuesIn(methods), ::corva::hash::methodtest::TMethodName{})
