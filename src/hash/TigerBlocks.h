// Tiger's compression function, written once for the two files that compile
// it: Tiger.cpp (any x86-64 or other processor) and Tiger_x86_bmi.cpp (with
// BEXTR). Only those two include this header. Everything here has internal
// linkage, so each includes its own copy, built with its own flags; an
// inline function shared between them could end up, after linking, as the
// copy that uses instructions the processor lacks.
#pragma once

#include "CryptoUtils.h"

#include <cstddef>
#include <cstdint>

namespace corva::hash {

// From Tiger.h, which the BEXTR file must not include.
extern const std::uint64_t TigerSBox[4][256];

namespace {

// TBytes::At<Shift>(v): the byte of v at bit Shift, as a table index.
//
// The multiplier is a template argument so that b * 5, 7 or 9 becomes a
// shift-and-add instead of a multiplication. The round is one chain of
// look-ups: the next round's index bytes come from this round's a, so the
// index extraction, the load and the xor tree are all on it.
template <class TBytes, std::uint64_t Mul>
inline void TigerRound(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t x)
{
    const auto& t = TigerSBox;
    c ^= x;
    a -= (t[0][TBytes::template At<0>(c)] ^ t[1][TBytes::template At<16>(c)])
        ^ (t[2][TBytes::template At<32>(c)] ^ t[3][TBytes::template At<48>(c)]);
    b += (t[3][TBytes::template At<8>(c)] ^ t[2][TBytes::template At<24>(c)])
        ^ (t[1][TBytes::template At<40>(c)] ^ t[0][TBytes::template At<56>(c)]);
    b *= Mul;
}

template <class TBytes, std::uint64_t Mul>
inline void TigerPass(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, const std::uint64_t (&x)[8])
{
    TigerRound<TBytes, Mul>(a, b, c, x[0]);
    TigerRound<TBytes, Mul>(b, c, a, x[1]);
    TigerRound<TBytes, Mul>(c, a, b, x[2]);
    TigerRound<TBytes, Mul>(a, b, c, x[3]);
    TigerRound<TBytes, Mul>(b, c, a, x[4]);
    TigerRound<TBytes, Mul>(c, a, b, x[5]);
    TigerRound<TBytes, Mul>(a, b, c, x[6]);
    TigerRound<TBytes, Mul>(b, c, a, x[7]);
}

inline void TigerKeySchedule(std::uint64_t (&x)[8])
{
    x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
    x[1] ^= x[0];
    x[2] += x[1];
    x[3] -= x[2] ^ (~x[1] << 19);
    x[4] ^= x[3];
    x[5] += x[4];
    x[6] -= x[5] ^ (~x[4] >> 23);
    x[7] ^= x[6];
    x[0] += x[7];
    x[1] -= x[0] ^ (~x[7] << 19);
    x[2] ^= x[1];
    x[3] += x[2];
    x[4] -= x[3] ^ (~x[2] >> 23);
    x[5] ^= x[4];
    x[6] += x[5];
    x[7] -= x[6] ^ 0x0123456789ABCDEFULL;
}

// Compresses count whole blocks with the chaining words kept in registers
// from one block to the next.
template <class TBytes>
void TigerBlocks(std::uint64_t state[3], const std::uint8_t* data, std::size_t count, int passes)
{
    std::uint64_t a = state[0];
    std::uint64_t b = state[1];
    std::uint64_t c = state[2];
    for (; count > 0; --count, data += 64) {
        std::uint64_t x[8];
        for (int i = 0; i < 8; ++i) {
            x[i] = LoadLE64(data + 8 * i);
        }
        const std::uint64_t savedA = a;
        const std::uint64_t savedB = b;
        const std::uint64_t savedC = c;
        if (passes == 3) {
            // After three role changes every word is back in its own role.
            TigerPass<TBytes, 5>(a, b, c, x);
            TigerKeySchedule(x);
            TigerPass<TBytes, 7>(c, a, b, x);
            TigerKeySchedule(x);
            TigerPass<TBytes, 9>(b, c, a, x);
        } else {
            const int total = passes > 1 ? passes : 1;
            for (int pass = 0; pass < total; ++pass) {
                if (pass > 0) {
                    TigerKeySchedule(x);
                }
                if (pass == 0) {
                    TigerPass<TBytes, 5>(a, b, c, x);
                } else if (pass == 1) {
                    TigerPass<TBytes, 7>(a, b, c, x);
                } else {
                    TigerPass<TBytes, 9>(a, b, c, x);
                }
                const std::uint64_t oldA = a;
                a = c;
                c = b;
                b = oldA;
            }
        }
        a ^= savedA;
        b -= savedB;
        c += savedC;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
}

} // namespace
} // namespace corva::hash
