// The benchmark every front end shows: every method over one in-memory
// buffer of a fixed byte sequence, so the digests double as a self-test that
// gives the same result on every computer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corva::hash {

// The benchmark's bytes: a 32-bit state from 1, state * 134775813 + 1 per
// byte, the byte being the state's top eight bits.
std::vector<std::uint8_t> BenchmarkBuffer(std::size_t size);

// The mean of the two timed runs from two 32-bit millisecond ticks; the tick
// may wrap between them.
std::uint32_t BenchmarkMeanTime(std::uint32_t t0, std::uint32_t t1);

struct TBenchmarkRow {
    int Method = 0;
    std::string Digest;
    std::uint32_t MeanMilliseconds = 0; // from the millisecond tick, as shown
    double MegabytesPerSecond = 0; // 10^6 bytes per second, from a finer clock; 0 when too fast to time
};

// Every method, in catalogue order, that hashes a probe of the buffer's
// first 1,000 bytes; each then hashes the whole buffer twice, timed.
std::vector<TBenchmarkRow> RunBenchmark(const std::vector<std::uint8_t>& buffer);

} // namespace corva::hash
