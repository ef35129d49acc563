// What the processor offers, for the run-time choice between the portable
// code and the code that uses processor extensions (CodePaths.h).
//
// Each accelerated path lives in a source file of its own, compiled with only
// its own instruction-set flags (the "_x86" files); everything else, this file
// included, runs on any x86-64. A method picks its path once per process, on
// first use, from UsableCpuFeatures(). Setting the environment variable
// CORVA_PORTABLE to any non-empty value other than "0" empties that set, so
// every method runs its portable code, e.g. to compare speed or to rule out
// an accelerated path when chasing a wrong digest. Digests never depend on
// the choice.
//
// This header declares functions only: the _x86 files are compiled for newer
// instruction sets and must not emit inline code that other files could share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// What the processor offers and the operating system lets us use (the wider
// vector registers count only when the system saves them on a task switch).
struct TCpuFeatures {
    bool Ssse3 = false;
    bool Sse41 = false;
    bool Pclmul = false;
    bool Sha = false;
    bool Avx = false;
    bool Avx2 = false;
    bool Bmi1 = false;
    bool Bmi2 = false;
    bool Avx512F = false;
    bool Avx512BW = false;
    bool Avx512VL = false;
    bool Avx512Vnni = false;
    bool Vpclmul = false;
};

// The processor's features, whatever CORVA_PORTABLE says (detected once).
const TCpuFeatures& CpuFeatures();
// The features the engine may use: none when CORVA_PORTABLE is set.
const TCpuFeatures& UsableCpuFeatures();
// True when CORVA_PORTABLE asks for the portable code (read once).
bool PortableForced();

// Whether features offer everything needs asks for.
bool HasCpuFeatures(const TCpuFeatures& features, const TCpuFeatures& needs);

} // namespace corva::hash
