#include "CpuFeatures.h"

#include <cstdlib>
#include <cstring>

#if defined(CORVA_HASH_X86)
#include <cpuid.h>
#endif

namespace corva::hash {

namespace {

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
    f.Ssse3 = (ecx & (1U << 9)) != 0;
    f.Sse41 = (ecx & (1U << 19)) != 0;
    f.Pclmul = (ecx & (1U << 1)) != 0;
    const bool osxsave = (ecx & (1U << 27)) != 0;
    const bool avx = (ecx & (1U << 28)) != 0;
    // The vector registers count only when the system saves them: XCR0 must
    // enable the SSE and AVX state, and the three AVX-512 states for those.
    unsigned xcr0 = 0;
    if (osxsave) {
        unsigned high = 0;
        __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    }
    const bool ymm = osxsave && (xcr0 & 0x6U) == 0x6U;
    const bool zmm = ymm && (xcr0 & 0xE0U) == 0xE0U;
    f.Avx = avx && ymm;
    // Leaf 7 may be absent on old processors; __get_cpuid_count checks the
    // highest leaf first.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return f;
    }
    f.Sha = (ebx & (1U << 29)) != 0;
    f.Bmi1 = (ebx & (1U << 3)) != 0;
    f.Bmi2 = (ebx & (1U << 8)) != 0;
    f.Avx2 = f.Avx && (ebx & (1U << 5)) != 0;
    f.Avx512F = zmm && (ebx & (1U << 16)) != 0;
    f.Avx512BW = f.Avx512F && (ebx & (1U << 30)) != 0;
    f.Avx512VL = f.Avx512F && (ebx & (1U << 31)) != 0;
    f.Avx512Vnni = f.Avx512F && (ecx & (1U << 11)) != 0;
    f.Vpclmul = f.Avx && (ecx & (1U << 10)) != 0;
#endif
    return f;
}

bool DetectShaExtensions()
{
    const TCpuFeatures& f = CpuFeatures();
    return f.Ssse3 && f.Sse41 && f.Sha;
}

bool ReadPortableForced()
{
    const char* value = std::getenv("CORVA_PORTABLE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

TShaBlockFunctions Choose()
{
#if defined(CORVA_HASH_SHA_X86)
    if (CpuHasShaExtensions() && !PortableForced()) {
        return {SHA1CompressShaNi, SHA256CompressShaNi, "sha-ni"};
    }
#endif
    return {SHA1CompressPortable, SHA256CompressPortable, "portable"};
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

bool CpuHasShaExtensions()
{
    static const bool has = DetectShaExtensions();
    return has;
}

bool PortableForced()
{
    static const bool forced = ReadPortableForced();
    return forced;
}

const TShaBlockFunctions& ActiveShaBlockFunctions()
{
    static const TShaBlockFunctions active = Choose();
    return active;
}

bool UsesShaExtensions()
{
    return ActiveShaBlockFunctions().SHA1 != SHA1CompressPortable;
}

const char* HashImplementationName()
{
    return ActiveShaBlockFunctions().Name;
}

} // namespace corva::hash
