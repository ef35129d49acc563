// The one shape of the engine's accelerated code. A method with code for
// processor extensions lists its paths, each a name, the features it needs
// and its function, slowest first and the portable one (which needs nothing)
// first of all: the list is constexpr data in the method's source file. The
// fastest path that UsableCpuFeatures() allows runs, chosen once per process
// on first use (so CORVA_PORTABLE forces the portable one); tests run every
// path the processor has against the portable one, and choose with features
// of their own.
//
// Each accelerated function lives in an _x86 file of its own, compiled with
// only its own instruction-set flags (CpuFeatures.h); those files declare
// what they define and never include this header, whose templates they could
// otherwise compile for the whole program.
#pragma once

#include "CpuFeatures.h"

#include <span>
#include <vector>

namespace corva::hash {

template <typename TFunction> struct TCodePath {
    const char* Name; // "portable", "avx2", "sha-ni", ...
    TCpuFeatures Needs;
    TFunction Function;
};

// The paths a processor with these features can run, slowest first.
template <typename TFunction>
std::vector<TCodePath<TFunction>> RunnablePaths(
    std::span<const TCodePath<TFunction>> paths, const TCpuFeatures& features)
{
    std::vector<TCodePath<TFunction>> runnable;
    for (const TCodePath<TFunction>& path : paths) {
        if (HasCpuFeatures(features, path.Needs)) {
            runnable.push_back(path);
        }
    }
    return runnable;
}

// The fastest of them: the last one.
template <typename TFunction>
const TCodePath<TFunction>& ChoosePath(std::span<const TCodePath<TFunction>> paths, const TCpuFeatures& features)
{
    const TCodePath<TFunction>* chosen = &paths.front();
    for (const TCodePath<TFunction>& path : paths) {
        if (HasCpuFeatures(features, path.Needs)) {
            chosen = &path;
        }
    }
    return *chosen;
}

} // namespace corva::hash
