/*
 * Times the methods of the hash table on one buffer and collects a row for each that works. A
 * short probe runs first, and an empty digest from it drops the method before any timing. Two
 * clocks surround the same runs: a millisecond tick for the mean time and the steady clock itself
 * for the throughput.
 */
#include "hash/Benchmark.h"

#include "hash/HashMethods.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace corva::hash {

namespace {

// Milliseconds since an arbitrary start, as a 32-bit tick.
std::uint32_t TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the tick starts again from 0 about every 49.7 days.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

std::vector<std::uint8_t> BenchmarkBuffer(std::size_t size)
{
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t state = 1;
    for (std::uint8_t& byte : buffer) {
        // The unsigned arithmetic wraps at 32 bits by design of the sequence; the first state is
        // 134775814, whose top byte is 8.
        state = state * 134775813U + 1U;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return buffer;
}

std::uint32_t BenchmarkMeanTime(std::uint32_t t0, std::uint32_t t1)
{
    // Unsigned subtraction survives a wrap: from 0xFFFFFFF0 to 0x10 gives 32, so the mean is 16.
    return (t1 - t0) >> 1;
}

std::vector<TBenchmarkRow> RunBenchmark(const std::vector<std::uint8_t>& buffer)
{
    // The engine takes lengths of 32 signed bits.
    const auto length
        = static_cast<std::int32_t>(std::min<std::size_t>(buffer.size(), std::numeric_limits<std::int32_t>::max()));
    const std::int32_t probeLength = std::min<std::int32_t>(length, 1000);
    std::vector<TBenchmarkRow> rows;
    for (const THashMethodInfo& info : HashMethodTable()) {
        const int method = info.Ordinal();
        std::string digest;
        HashMethodBuffer(buffer.data(), probeLength, method, digest);
        if (digest.empty()) {
            continue; // a method that fails gets no row
        }
        const auto fine0 = std::chrono::steady_clock::now();
        const std::uint32_t t0 = TickCount();
        HashMethodBuffer(buffer.data(), length, method, digest);
        if (!digest.empty()) {
            HashMethodBuffer(buffer.data(), length, method, digest);
        }
        const std::uint32_t t1 = TickCount();
        const auto fine1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(fine1 - fine0).count();
        TBenchmarkRow row;
        row.Method = method;
        row.Digest = digest;
        row.MeanMilliseconds = BenchmarkMeanTime(t0, t1);
        row.MegabytesPerSecond = seconds > 0 ? 2.0 * static_cast<double>(length) / seconds / 1e6 : 0.0;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace corva::hash
