/*
 * Turns bytes into hex digest text through a method looked up by its type code. HashInit allocates
 * raw memory for the context, HashUpdate feeds it, and HashFinal extracts the digest and frees it.
 * The handle stores the type code, not the method, so each step repeats the lookup.
 */
#include "CryptoAPI.h"

#include "CryptoUtils.h"

#include <array>
#include <new>

namespace corva::hash {

namespace {

void ReleaseContext(THashHandle& handle) noexcept
{
    ::operator delete(handle.Context);
    // The null prevents a second delete and makes a later HashUpdate return HASH_NO_CONTEXT.
    handle.Context = nullptr;
}

} // namespace

void THashHandle::Release() noexcept
{
    ReleaseContext(*this);
}

bool IsKnownHashType(std::uint32_t hashType) noexcept
{
    return FindHashMethodByType(hashType) != nullptr;
}

int HashInit(THashHandle* handle, std::uint32_t hashType) noexcept
{
    if (handle == nullptr) {
        return HASH_NO_HANDLE;
    }
    // Runs before the lookup, so even a call with an unknown type discards the stream in progress.
    ReleaseContext(*handle);
    handle->HashType = hashType;
    const THashMethodInfo* method = FindHashMethodByType(hashType);
    if (method == nullptr) {
        return HASH_UNKNOWN_TYPE;
    }
    handle->Context = ::operator new(method->ContextSize, std::nothrow);
    if (handle->Context == nullptr) {
        return HASH_NO_CONTEXT;
    }
    // A zero in the table leaves the handle's own Passes in force.
    if (method->Passes != 0) {
        handle->Passes = method->Passes;
    }
    method->Init(handle->Context);
    return HASH_OK;
}

int HashUpdate(THashHandle* handle, const void* data, std::int32_t length) noexcept
{
    if (handle == nullptr) {
        return HASH_NO_HANDLE;
    }
    if (handle->Context == nullptr) {
        return HASH_NO_CONTEXT;
    }
    const THashMethodInfo* method = FindHashMethodByType(handle->HashType);
    if (method == nullptr) {
        return HASH_UNKNOWN_TYPE;
    }
    // Zero and negative lengths succeed without reading data; a negative one would wrap to a huge
    // size_t in the cast.
    if (length > 0) {
        method->Update(
            handle->Context, static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length), handle->Passes);
    }
    return HASH_OK;
}

int HashFinal(THashHandle* handle, std::string& text) noexcept
{
    if (handle == nullptr) {
        return HASH_NO_HANDLE;
    }
    const THashMethodInfo* method = FindHashMethodByType(handle->HashType);
    if (method == nullptr) {
        return HASH_UNKNOWN_TYPE;
    }
    if (handle->Context == nullptr) {
        return HASH_NO_CONTEXT;
    }
    std::array<std::uint8_t, MaxDigestBytes> digest{};
    method->Final(handle->Context, handle->Passes, digest.data());
    // Released before the text is built, so the handle needs a new HashInit even when that fails.
    ReleaseContext(*handle);
    // Every digest becomes text here, and nowhere else.
    try {
        // Built aside so that text keeps its old value if an allocation throws.
        std::string hex;
        AppendHexBytes(hex, digest.data(), method->DigestBytes);
        text = std::move(hex);
    } catch (...) {
        // Only the text's allocation can fail; the engine never throws.
        return HASH_NO_CONTEXT;
    }
    return HASH_OK;
}

int HashBuffer(std::uint32_t hashType, const void* data, std::int32_t length, std::string& text) noexcept
{
    THashHandle handle;
    int code = HashInit(&handle, hashType);
    if (code != HASH_OK) {
        return code;
    }
    code = HashUpdate(&handle, data, length);
    if (code != HASH_OK) {
        return code;
    }
    return HashFinal(&handle, text);
}

} // namespace corva::hash
