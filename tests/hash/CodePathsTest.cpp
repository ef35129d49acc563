// Every method with accelerated code chooses its path the same way: the
// fastest its list has for what the processor offers, the portable one under
// CORVA_PORTABLE, once per process.
#include "hash/Adler.h"
#include "hash/CRC.h"
#include "hash/SHA.h"
#include "hash/Tiger.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>

namespace corva::hash {
namespace {

// Joins the names of the runnable paths with single spaces, in the order RunnablePaths returns
// them, such as "portable pclmul". That order matters: EachMethodRunsTheFastestUsablePath takes
// the last word as the fastest path, so a path name must not contain a space.
template <typename TFunction>
std::string Names(std::span<const TCodePath<TFunction>> paths, const TCpuFeatures& features)
{
    std::string names;
    for (const TCodePath<TFunction>& path : RunnablePaths(paths, features)) {
        // The separator goes in front of each name but the first. A trailing space would leave an
        // empty last word for the test that cuts the string at its last space.
        names += names.empty() ? "" : " ";
        names += path.Name;
    }
    return names;
}

// A method's paths for a set of features, whatever the type of its functions.
struct TMethodPaths {
    const char* Method;
    std::function<std::string(const TCpuFeatures&)> Runnable;
    std::function<const char*()> Active;
};

// Hides the function type of a method's paths, so that methods with different signatures fit in
// one array. The lambdas keep only the two function pointers and call them when a test asks, so
// building kMethods during static initialisation neither reads a path list nor chooses a path.
template <typename TFunction>
TMethodPaths Of(
    const char* method, std::span<const TCodePath<TFunction>> (*paths)(), const TCodePath<TFunction>& (*active)())
{
    return {method, [paths](const TCpuFeatures& f) { return Names(paths(), f); }, [active] { return active().Name; }};
}

const TMethodPaths kMethods[] = {
    Of("CRC32", CRC32Paths, ActiveCRC32Path),
    Of("ADLER32", Adler32Paths, ActiveAdler32Path),
    Of("TIGER", TigerPaths, ActiveTigerPath),
    Of("SHA1", SHA1Paths, ActiveSHA1Path),
    Of("SHA256", SHA256Paths, ActiveSHA256Path),
    Of("SHA512", SHA512Paths, ActiveSHA512Path),
};

// The comparison is by content, since name is a std::string. A name missing from kMethods throws,
// so a misspelt row in the table of cases fails the test instead of being skipped.
const TMethodPaths& Method(const std::string& name)
{
    for (const TMethodPaths& method : kMethods) {
        if (name == method.Method) {
            return method;
        }
    }
    throw std::invalid_argument(name);
}

TCpuFeatures AllFeatures()
{
    // A path that needs a flag not set here would be missing from the "all" rows below, so a
    // feature added for a new path has to be set here too.
    TCpuFeatures all;
    all.Ssse3 = all.Sse41 = all.Pclmul = all.Sha = all.Avx = all.Avx2 = all.Bmi1 = all.Bmi2 = true;
    all.Avx512F = all.Avx512BW = all.Avx512VL = all.Avx512Vnni = all.Vpclmul = true;
    return all;
}

// Takes a pointer to the member to clear, so each case removes exactly one feature from the full
// set. Any path that then disappears must need that feature: without Avx512BW, CRC32 loses
// vpclmul-avx512 and keeps the other three.
TCpuFeatures AllBut(bool TCpuFeatures::*feature)
{
    TCpuFeatures features = AllFeatures();
    features.*feature = false;
    return features;
}

// What each path needs: every feature it names, and nothing else.
TEST(CodePaths, EachPathRunsWithWhatItNeeds)
{
#if defined(CORVA_HASH_X86)
    const bool x86 = true;
#else
    const bool x86 = false;
#endif
    // Expected is the x86 answer, listed from the portable path to the fastest. In a build without
    // CORVA_HASH_X86 the features still go in, but each row must give "portable" alone.
    const struct {
        const char* Method;
        const char* Case;
        TCpuFeatures Features;
        const char* Expected;
    } cases[] = {
        {"CRC32", "all", AllFeatures(), "portable pclmul vpclmul-avx2 vpclmul-avx512"},
        {"CRC32", "no SSE4.1", AllBut(&TCpuFeatures::Sse41), "portable"},
        {"CRC32", "no PCLMULQDQ", AllBut(&TCpuFeatures::Pclmul), "portable"},
        {"CRC32", "no VPCLMULQDQ", AllBut(&TCpuFeatures::Vpclmul), "portable pclmul"},
        {"CRC32", "no AVX-512 BW", AllBut(&TCpuFeatures::Avx512BW), "portable pclmul vpclmul-avx2"},
        {"CRC32", "no AVX-512 VL", AllBut(&TCpuFeatures::Avx512VL), "portable pclmul vpclmul-avx2"},
        {"CRC32", "no AVX2", AllBut(&TCpuFeatures::Avx2), "portable pclmul"},
        {"ADLER32", "all", AllFeatures(), "portable avx2 avx512-vnni"},
        {"ADLER32", "no AVX-512 VNNI", AllBut(&TCpuFeatures::Avx512Vnni), "portable avx2"},
        {"ADLER32", "no AVX2", AllBut(&TCpuFeatures::Avx2), "portable"},
        {"TIGER", "all", AllFeatures(), "portable bmi"},
        {"TIGER", "no BMI1", AllBut(&TCpuFeatures::Bmi1), "portable"},
        {"SHA1", "all", AllFeatures(), "portable sha-ni"},
        {"SHA1", "no SSSE3", AllBut(&TCpuFeatures::Ssse3), "portable"},
        {"SHA256", "all", AllFeatures(), "portable sha-ni"},
        {"SHA256", "no SHA", AllBut(&TCpuFeatures::Sha), "portable"},
        {"SHA512", "all", AllFeatures(), "portable avx2 avx512"},
        {"SHA512", "no BMI2", AllBut(&TCpuFeatures::Bmi2), "portable"},
        {"SHA512", "no BMI1", AllBut(&TCpuFeatures::Bmi1), "portable avx2"},
        {"SHA512", "no AVX-512 VL", AllBut(&TCpuFeatures::Avx512VL), "portable avx2"},
    };
    for (const auto& c : cases) {
        const TMethodPaths& method = Method(c.Method);
        EXPECT_EQ(method.Runnable(c.Features), x86 ? c.Expected : "portable") << c.Method << ", " << c.Case;
    }
    for (const TMethodPaths& method : kMethods) {
        // With no feature set, the portable path must remain for each method, as there has to be
        // something to run on any processor.
        EXPECT_EQ(method.Runnable(TCpuFeatures{}), "portable") << method.Method;
    }
}

TEST(CodePaths, EachMethodRunsTheFastestUsablePath)
{
    for (const TMethodPaths& method : kMethods) {
        const std::string active = method.Active();
        std::cout << "[          ] " << method.Method << " path: " << active
                  << (PortableForced() ? " (CORVA_PORTABLE set)" : "") << "\n";
        const std::string runnable = method.Runnable(UsableCpuFeatures());
        // Cuts out the last name: "portable avx2 avx512" gives "avx512". With a single name rfind
        // returns npos, and npos + 1 wraps to 0, so the whole string is taken.
        EXPECT_EQ(active, runnable.substr(runnable.rfind(' ') + 1)) << method.Method;
        // Checked separately because the comparison above would also hold if the choice and the
        // usable features both ignored CORVA_PORTABLE.
        if (PortableForced()) {
            EXPECT_EQ(active, "portable") << method.Method;
        }
    }
}

} // namespace
} // namespace corva::hash
