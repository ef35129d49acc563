// The engine's streaming interface: initialise a handle for an algorithm,
// feed it bytes, finalise it into digest text. A thin layer over the table
// of methods (HashMethods.h), whose type codes it takes. Never throws; every
// operation returns one of the result codes below.
#pragma once

#include "HashMethods.h"

#include <cstdint>
#include <string>

namespace corva::hash {

enum THashResult : int {
    HASH_OK = 0,
    HASH_UNKNOWN_TYPE = 1,
    HASH_NO_HANDLE = 2,
    HASH_NO_CONTEXT = 3,
};

// Owned by the caller; holds at most one live context, which HashFinal (or
// the destructor, for a handle abandoned mid-stream) releases.
struct THashHandle {
    void* Context = nullptr;
    std::uint32_t HashType = 0;
    std::int32_t Passes = 0;

    THashHandle() = default;
    THashHandle(const THashHandle&) = delete;
    THashHandle& operator=(const THashHandle&) = delete;
    // Inline: a worker keeps a handle for every method and most are unused.
    ~THashHandle()
    {
        if (Context != nullptr) {
            Release();
        }
    }

private:
    void Release() noexcept;
};

int HashInit(THashHandle* handle, std::uint32_t hashType) noexcept;
int HashUpdate(THashHandle* handle, const void* data, std::int32_t length) noexcept;
// The digest's bytes as lower-case hexadecimal, byte 0 first.
int HashFinal(THashHandle* handle, std::string& text) noexcept;
// One-shot on a handle of its own; text is left as passed on failure.
int HashBuffer(std::uint32_t hashType, const void* data, std::int32_t length, std::string& text) noexcept;

// Whether the type code is one of a method of the table.
bool IsKnownHashType(std::uint32_t hashType) noexcept;

} // namespace corva::hash
