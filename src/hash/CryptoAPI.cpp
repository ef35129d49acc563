#include "CryptoAPI.h"

#include "Adler.h"
#include "CRC.h"
#include "Gost.h"
#include "MD.h"
#include "RIPEMD.h"
#include "SHA.h"
#include "Tiger.h"

#include <array>
#include <new>

namespace corva::hash {

namespace {

using InitFn = void (*)(void* context);
using UpdateFn = void (*)(void* context, const std::uint8_t* data, std::size_t length, int passes);
using FinalFn = std::string (*)(void* context, int passes);

struct TAlgorithm {
    std::uint32_t Type;
    std::size_t ContextSize;
    InitFn Init;
    UpdateFn Update;
    FinalFn Final;
};

template <typename C> C& Ctx(void* p)
{
    return *static_cast<C*>(p);
}

// One row per type code; the paired types share an implementation and differ
// only in their selector.
// clang-format off
constexpr std::array<TAlgorithm, 15> kAlgorithms{{
    {HASH_MD2, sizeof(TMD2Context),
        [](void* c) { MD2Init(Ctx<TMD2Context>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { MD2Update(Ctx<TMD2Context>(c), d, n); },
        [](void* c, int) { return MD2Final(Ctx<TMD2Context>(c)); }},
    {HASH_MD4, sizeof(TMD5Context),
        [](void* c) { MD5Init(Ctx<TMD5Context>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { MD5Update(Ctx<TMD5Context>(c), d, n, MD4Transform); },
        [](void* c, int) { return MD5Final(Ctx<TMD5Context>(c), MD4Transform); }},
    {HASH_MD5, sizeof(TMD5Context),
        [](void* c) { MD5Init(Ctx<TMD5Context>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { MD5Update(Ctx<TMD5Context>(c), d, n, MD5Transform); },
        [](void* c, int) { return MD5Final(Ctx<TMD5Context>(c), MD5Transform); }},
    {HASH_CRC32, sizeof(std::uint32_t),
        [](void* c) { CRC32Init(Ctx<std::uint32_t>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { CRC32Update(Ctx<std::uint32_t>(c), d, n); },
        [](void* c, int) { return CRC32Final(Ctx<std::uint32_t>(c)); }},
    {HASH_ADLER32, sizeof(std::uint32_t),
        [](void* c) { Adler32Init(Ctx<std::uint32_t>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { Adler32Update(Ctx<std::uint32_t>(c), d, n); },
        [](void* c, int) { return Adler32Final(Ctx<std::uint32_t>(c)); }},
    {HASH_GOST, sizeof(TGostContext),
        [](void* c) { GostInit(Ctx<TGostContext>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { GostUpdate(Ctx<TGostContext>(c), d, n); },
        [](void* c, int) { return GostFinal(Ctx<TGostContext>(c)); }},
    {HASH_SHA1, sizeof(TSHA256Context),
        [](void* c) { SHA1Init(Ctx<TSHA256Context>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA256Update(Ctx<TSHA256Context>(c), d, 1, n); },
        [](void* c, int) { return SHA256Final(Ctx<TSHA256Context>(c), 1); }},
    {HASH_SHA256, sizeof(TSHA256Context),
        [](void* c) { SHA256Init(Ctx<TSHA256Context>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA256Update(Ctx<TSHA256Context>(c), d, 256, n); },
        [](void* c, int) { return SHA256Final(Ctx<TSHA256Context>(c), 256); }},
    {HASH_SHA384, sizeof(TSHA512Context),
        [](void* c) { SHA384Init(Ctx<TSHA512Context>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA512Update(Ctx<TSHA512Context>(c), d, n); },
        [](void* c, int) { return SHA512Final(Ctx<TSHA512Context>(c), 384); }},
    {HASH_SHA512, sizeof(TSHA512Context),
        [](void* c) { SHA512Init(Ctx<TSHA512Context>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { SHA512Update(Ctx<TSHA512Context>(c), d, n); },
        [](void* c, int) { return SHA512Final(Ctx<TSHA512Context>(c), 512); }},
    {HASH_TIGER128, sizeof(TTigerContext),
        [](void* c) { TigerInit(Ctx<TTigerContext>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int p) { TigerUpdate(Ctx<TTigerContext>(c), d, n, p); },
        [](void* c, int p) { return TigerFinal(Ctx<TTigerContext>(c), 128, p); }},
    {HASH_TIGER160, sizeof(TTigerContext),
        [](void* c) { TigerInit(Ctx<TTigerContext>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int p) { TigerUpdate(Ctx<TTigerContext>(c), d, n, p); },
        [](void* c, int p) { return TigerFinal(Ctx<TTigerContext>(c), 160, p); }},
    {HASH_TIGER192, sizeof(TTigerContext),
        [](void* c) { TigerInit(Ctx<TTigerContext>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int p) { TigerUpdate(Ctx<TTigerContext>(c), d, n, p); },
        [](void* c, int p) { return TigerFinal(Ctx<TTigerContext>(c), 192, p); }},
    {HASH_RIPEMD128, sizeof(TRIPEMDContext),
        [](void* c) { RIPEMD128Init(Ctx<TRIPEMDContext>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { RIPEMDUpdate(Ctx<TRIPEMDContext>(c), d, n, 128); },
        [](void* c, int) { return RIPEMDFinal(Ctx<TRIPEMDContext>(c), 128); }},
    {HASH_RIPEMD160, sizeof(TRIPEMDContext),
        [](void* c) { RIPEMD160Init(Ctx<TRIPEMDContext>(c)); },
        [](void* c, const std::uint8_t* d, std::size_t n, int) { RIPEMDUpdate(Ctx<TRIPEMDContext>(c), d, n, 160); },
        [](void* c, int) { return RIPEMDFinal(Ctx<TRIPEMDContext>(c), 160); }},
}};
// clang-format on

constexpr bool TypesUnique()
{
    for (std::size_t i = 0; i < kAlgorithms.size(); ++i) {
        for (std::size_t j = i + 1; j < kAlgorithms.size(); ++j) {
            if (kAlgorithms[i].Type == kAlgorithms[j].Type) {
                return false;
            }
        }
    }
    return true;
}
static_assert(TypesUnique(), "engine type codes must be unique");

const TAlgorithm* FindAlgorithm(std::uint32_t type) noexcept
{
    for (const TAlgorithm& a : kAlgorithms) {
        if (a.Type == type) {
            return &a;
        }
    }
    return nullptr;
}

void ReleaseContext(THashHandle& handle) noexcept
{
    ::operator delete(handle.Context);
    handle.Context = nullptr;
}

bool IsTiger(std::uint32_t type)
{
    return type >= HASH_TIGER128 && type <= HASH_TIGER192;
}

} // namespace

void THashHandle::Release() noexcept
{
    ReleaseContext(*this);
}

bool IsKnownHashType(std::uint32_t hashType) noexcept
{
    return FindAlgorithm(hashType) != nullptr;
}

int HashInit(THashHandle* handle, std::uint32_t hashType) noexcept
{
    if (handle == nullptr) {
        return HASH_NO_HANDLE;
    }
    ReleaseContext(*handle);
    handle->HashType = hashType;
    const TAlgorithm* algorithm = FindAlgorithm(hashType);
    if (algorithm == nullptr) {
        return HASH_UNKNOWN_TYPE;
    }
    handle->Context = ::operator new(algorithm->ContextSize, std::nothrow);
    if (handle->Context == nullptr) {
        return HASH_NO_CONTEXT;
    }
    if (IsTiger(hashType)) {
        handle->Passes = 3;
    }
    algorithm->Init(handle->Context);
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
    const TAlgorithm* algorithm = FindAlgorithm(handle->HashType);
    if (algorithm == nullptr) {
        return HASH_UNKNOWN_TYPE;
    }
    if (length > 0) {
        algorithm->Update(
            handle->Context, static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length), handle->Passes);
    }
    return HASH_OK;
}

int HashFinal(THashHandle* handle, std::string& text) noexcept
{
    if (handle == nullptr) {
        return HASH_NO_HANDLE;
    }
    const TAlgorithm* algorithm = FindAlgorithm(handle->HashType);
    if (algorithm == nullptr) {
        return HASH_UNKNOWN_TYPE;
    }
    if (handle->Context == nullptr) {
        return HASH_NO_CONTEXT;
    }
    try {
        text = algorithm->Final(handle->Context, handle->Passes);
    } catch (...) {
        // Only the text's allocation can fail; the engine never throws.
        ReleaseContext(*handle);
        return HASH_NO_CONTEXT;
    }
    ReleaseContext(*handle);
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
