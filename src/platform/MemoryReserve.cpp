#include "MemoryReserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace corva {

namespace {

std::atomic<void*> Reserve{nullptr};

// operator new calls this when an allocation fails and retries once it
// returns; with nothing left to give back it throws, as without a handler.
void GiveBackReserve()
{
    void* block = Reserve.exchange(nullptr);
    if (block == nullptr) {
        std::set_new_handler(nullptr);
        throw std::bad_alloc();
    }
    std::free(block);
}

} // namespace

void SetMemoryReserveAside(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block == nullptr) {
        return;
    }
    // Left untouched: it costs address space and commit charge, which is
    // what runs out, but no resident memory.
    if (void* old = Reserve.exchange(block)) {
        std::free(old);
    }
    std::set_new_handler(GiveBackReserve);
}

void ReleaseMemoryReserve() noexcept
{
    std::free(Reserve.exchange(nullptr));
}

} // namespace corva
