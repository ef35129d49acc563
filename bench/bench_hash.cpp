// Throughput of every method over one read step and over 1 MiB, through the
// same facade the worker uses.
#include "hash/Benchmark.h"
#include "hash/CryptoAPI.h"
#include "hash/HashMethods.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace corva::hash;

const std::vector<std::uint8_t>& Buffer()
{
    // Built on the first call and shared by every run. Each run hashes a prefix of it, so a
    // registered size must not exceed 1 << 20.
    static const std::vector<std::uint8_t> buffer = BenchmarkBuffer(1 << 20);
    return buffer;
}

void BM_Hash(benchmark::State& state)
{
    const int ordinal = static_cast<int>(state.range(0));
    const auto size = static_cast<std::int32_t>(state.range(1));
    const auto& buffer = Buffer();
    std::string text;
    for (auto _ : state) {
        HashMethodBuffer(buffer.data(), size, ordinal, text);
        benchmark::DoNotOptimize(text.data());
    }
    // The cast keeps the product in 64 bits: 2048 iterations of 1 MiB already make 2^31 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.SetLabel(HashMethodName(ordinal));
}

void Register()
{
    for (int m = 0; m < HashMethodCount; ++m) {
        for (const std::int64_t size : {std::int64_t{262114}, std::int64_t{1} << 20}) {
            // BM_Hash reads these Args back by position, range(0) as the method and range(1) as
            // the size, so their order must match.
            benchmark::RegisterBenchmark(("BM_Hash/" + HashMethodName(m) + "/" + std::to_string(size)).c_str(), BM_Hash)
                ->Args({m, size})
                ->MinTime(m == static_cast<int>(THashMethod::MD2) ? 0.5 : 0.2);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before RunSpecifiedBenchmarks, which sees only what is registered by then.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
