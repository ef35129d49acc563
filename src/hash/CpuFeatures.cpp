#include "CpuFeatures.h"

#include <cstdlib>
#include <cstring>

#if defined(CORVA_HASH_SHA_X86)
#include <cpuid.h>
#endif

namespace corva::hash {

namespace {

bool DetectShaExtensions()
{
#if defined(CORVA_HASH_SHA_X86)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool ssse3 = (ecx & (1U << 9)) != 0;
    const bool sse41 = (ecx & (1U << 19)) != 0;
    // Leaf 7 may be absent on old processors; __get_cpuid_count checks the
    // highest leaf first.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool sha = (ebx & (1U << 29)) != 0;
    return ssse3 && sse41 && sha;
#else
    return false;
#endif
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
