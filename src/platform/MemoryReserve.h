// A block of memory set aside at start and given back at the first failed
// allocation, so that a run short of memory can still wind down: end its
// threads, remove its temporary files and say why, all of which allocate.
#pragma once

#include <cstddef>

namespace corva {

// Sets the reserve aside and makes it the first thing a failing operator new
// gives back before it throws. Called once, early in main.
void SetMemoryReserveAside(std::size_t bytes = 8U << 20U);

// Gives the reserve back (once; later calls do nothing). For failures seen
// outside operator new: std::bad_alloc caught, an allocation the system
// refused.
void ReleaseMemoryReserve() noexcept;

} // namespace corva
