// What the tests of every accelerated method share: the paths of its list
// that this processor can run, whatever CORVA_PORTABLE says (so the
// comparisons run under it too), and a suite run once per such path other
// than the portable one, which each is compared with.
//
//     class CrcPath : public pathtest::TCodePathTest<TCRC32Update> { };
//     TEST_P(CrcPath, ...) { ... Path().Function ... CRC32UpdatePortable ... }
//     CORVA_INSTANTIATE_CODE_PATHS(CrcPath, CRC32Paths());
#pragma once

#include "hash/CodePaths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace corva::hash {

// A path shows as its name in test output (and in the names CTest gives the
// cases), not as the bytes of its function's address.
template <typename TFunction> void PrintTo(const TCodePath<TFunction>& path, std::ostream* out)
{
    *out << path.Name;
}

} // namespace corva::hash

namespace corva::hash::pathtest {

// The paths of the list this processor has what they need for, the portable
// one first.
template <typename TFunction>
std::vector<TCodePath<TFunction>> RunnablePaths(std::span<const TCodePath<TFunction>> paths)
{
    return hash::RunnablePaths(paths, CpuFeatures());
}

// The same without the portable one.
template <typename TFunction>
std::vector<TCodePath<TFunction>> AcceleratedPaths(std::span<const TCodePath<TFunction>> paths)
{
    std::vector<TCodePath<TFunction>> runnable = RunnablePaths(paths);
    runnable.erase(runnable.begin());
    return runnable;
}

template <typename TFunction> class TCodePathTest : public ::testing::TestWithParam<TCodePath<TFunction>> {
protected:
    const TCodePath<TFunction>& Path() const { return this->GetParam(); }
};

// A case named after its path: "vpclmul_avx512".
struct TCodePathName {
    template <typename TFunction>
    std::string operator()(const ::testing::TestParamInfo<TCodePath<TFunction>>& info) const
    {
        std::string name = info.param.Name;
        for (char& c : name) {
            if (c == '-') {
                c = '_';
            }
        }
        return name;
    }
};

} // namespace corva::hash::pathtest

// A processor without any of the paths runs none of the suite's cases.
#define CORVA_INSTANTIATE_CODE_PATHS(suite, paths)                                                                     \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite);                                                              \
    INSTANTIATE_TEST_SUITE_P(Paths, suite, ::testing::ValuesIn(::corva::hash::pathtest::AcceleratedPaths(paths)),      \
        ::corva::hash::pathtest::TCodePathName{})
