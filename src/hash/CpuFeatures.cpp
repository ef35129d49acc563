#include "CpuFeatures.h"

#include <cstdlib>
#include <cstring>

#if defined(CORVA_HASH_X86)
#include <cpuid.h>
#endif

namespace corva::hash {

namespace {

#if defined(CORVA_HASH_X86)
// The feature bits of CPUID leaf 1 (ECX) and of leaf 7, subleaf 0 (EBX and
// ECX), as the processor manuals number them.
constexpr unsigned kLeaf1EcxPclmul = 1U << 1;
constexpr unsigned kLeaf1EcxSsse3 = 1U << 9;
constexpr unsigned kLeaf1EcxSse41 = 1U << 19;
constexpr unsigned kLeaf1EcxOsxsave = 1U << 27;
constexpr unsigned kLeaf1EcxAvx = 1U << 28;
constexpr unsigned kLeaf7EbxBmi1 = 1U << 3;
constexpr unsigned kLeaf7EbxAvx2 = 1U << 5;
constexpr unsigned kLeaf7EbxBmi2 = 1U << 8;
constexpr unsigned kLeaf7EbxAvx512F = 1U << 16;
constexpr unsigned kLeaf7EbxSha = 1U << 29;
constexpr unsigned kLeaf7EbxAvx512BW = 1U << 30;
constexpr unsigned kLeaf7EbxAvx512VL = 1U << 31;
constexpr unsigned kLeaf7EcxVpclmul = 1U << 10;
constexpr unsigned kLeaf7EcxAvx512Vnni = 1U << 11;
// The register states XCR0 must enable: SSE and AVX (XMM and the upper
// halves of YMM), and the three of AVX-512 (opmask, upper halves of ZMM0-15,
// ZMM16-31).
constexpr unsigned kXcr0Ymm = 0x6U;
constexpr unsigned kXcr0Zmm = 0xE0U;

bool Has(unsigned reg, unsigned bit)
{
    return (reg & bit) != 0;
}
#endif

TCpuFeatures DetectCpuFeatures()
{
    TCpuFeatures f;
#if defined(CORVA_HASH_X86)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return f;
    }
    f.Ssse3 = Has(ecx, kLeaf1EcxSsse3);
    f.Sse41 = Has(ecx, kLeaf1EcxSse41);
    f.Pclmul = Has(ecx, kLeaf1EcxPclmul);
    const bool osxsave = Has(ecx, kLeaf1EcxOsxsave);
    const bool avx = Has(ecx, kLeaf1EcxAvx);
    // The vector registers count only when the system saves them.
    unsigned xcr0 = 0;
    if (osxsave) {
        unsigned high = 0;
        __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    }
    const bool ymm = osxsave && (xcr0 & kXcr0Ymm) == kXcr0Ymm;
    const bool zmm = ymm && (xcr0 & kXcr0Zmm) == kXcr0Zmm;
    f.Avx = avx && ymm;
    // Leaf 7 may be absent on old processors; __get_cpuid_count checks the
    // highest leaf first.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return f;
    }
    f.Sha = Has(ebx, kLeaf7EbxSha);
    f.Bmi1 = Has(ebx, kLeaf7EbxBmi1);
    f.Bmi2 = Has(ebx, kLeaf7EbxBmi2);
    f.Avx2 = f.Avx && Has(ebx, kLeaf7EbxAvx2);
    f.Avx512F = zmm && Has(ebx, kLeaf7EbxAvx512F);
    f.Avx512BW = f.Avx512F && Has(ebx, kLeaf7EbxAvx512BW);
    f.Avx512VL = f.Avx512F && Has(ebx, kLeaf7EbxAvx512VL);
    f.Avx512Vnni = f.Avx512F && Has(ecx, kLeaf7EcxAvx512Vnni);
    f.Vpclmul = f.Avx && Has(ecx, kLeaf7EcxVpclmul);
#endif
    return f;
}

bool ReadPortableForced()
{
    const char* value = std::getenv("CORVA_PORTABLE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace

const TCpuFeatures& CpuFeatures()
{
    static const TCpuFeatures features = DetectCpuFeatures();
    return features;
}

const TCpuFeatures& UsableCpuFeatures()
{
    static const TCpuFeatures none;
    return PortableForced() ? none : CpuFeatures();
}

bool PortableForced()
{
    static const bool forced = ReadPortableForced();
    return forced;
}

// Every field is compared below: a new feature needs its line there.
static_assert(sizeof(TCpuFeatures) == 13 * sizeof(bool));

bool HasCpuFeatures(const TCpuFeatures& features, const TCpuFeatures& needs)
{
    const auto covers = [](bool has, bool need) { return has || !need; };
    return covers(features.Ssse3, needs.Ssse3) && covers(features.Sse41, needs.Sse41)
        && covers(features.Pclmul, needs.Pclmul) && covers(features.Sha, needs.Sha) && covers(features.Avx, needs.Avx)
        && covers(features.Avx2, needs.Avx2) && covers(features.Bmi1, needs.Bmi1) && covers(features.Bmi2, needs.Bmi2)
        && covers(features.Avx512F, needs.Avx512F) && covers(features.Avx512BW, needs.Avx512BW)
        && covers(features.Avx512VL, needs.Avx512VL) && covers(features.Avx512Vnni, needs.Avx512Vnni)
        && covers(features.Vpclmul, needs.Vpclmul);
}

} // namespace corva::hash
