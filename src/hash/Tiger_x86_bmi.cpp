// Tiger with BEXTR: the index bytes in the middle of a word come out in one
// instruction instead of a shift and a zero extension, a cycle less on each
// round's chain of look-ups.
//
// This file alone is compiled with -mbmi, and its function runs only after
// UsableCpuFeatures() reported BMI1.
#include "TigerBlocks.h"

#include <immintrin.h>

namespace corva::hash {

// Also declared in Tiger.h, left out here for the templates it includes.
void TigerCompressBmi(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes);

namespace {

struct TBextrBytes {
    template <unsigned Shift> static std::uint64_t At(std::uint64_t v)
    {
        // The lowest byte, the second (a high-byte register) and the top one
        // already take one instruction.
        if constexpr (Shift == 0 || Shift == 8 || Shift == 56) {
            return static_cast<std::uint8_t>(v >> Shift);
        } else {
            return _bextr_u64(v, Shift, 8);
        }
    }
};

} // namespace

void TigerCompressBmi(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes)
{
    TigerBlocks<TBextrBytes>(state, data, count, passes);
}

} // namespace corva::hash
