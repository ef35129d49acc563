// Our engine against the peer libraries that are installed, in one process
// and on the same bytes: every method, a buffer that stays in L2 and one that
// does not. Contestants take turns within each round, so the drift of a shared
// machine hits all of them alike; each round passes over every method, so one
// slow spell cannot decide a whole row. Two figures per method: the ratio of
// the best rounds, and the median over the rounds of ours / the fastest peer
// of that round, which a busy host moves far less.
// Every peer's digest is checked against ours; a disagreement is printed and
// its speed still reported.
//
//   peers [--seconds S] [--rounds N] [--clock cpu|wall] [--size small|large|both]
//         [--method NAME[,NAME...]]
#include "hash/Adler.h"
#include "hash/CpuFeatures.h"
#include "hash/CryptoAPI.h"
#include "hash/HashMethods.h"
#include "hash/SHA.h"
#include "hash/Tiger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#if defined(CORVA_PEER_OPENSSL)
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#endif
#if defined(CORVA_PEER_LIBDEFLATE)
#include <libdeflate.h>
#endif
#if defined(CORVA_PEER_RHASH)
#include <rhash.h>
#endif
#if defined(CORVA_PEER_NETTLE)
#include <nettle/nettle-meta.h>
#include <nettle/version.h>
#endif
#if defined(CORVA_PEER_CRYPTOPP)
// MD2, MD4 and MD5 live in Crypto++'s Weak namespace, hidden unless asked for.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/adler32.h>
#include <crypto++/config_ver.h>
#include <crypto++/crc.h>
#include <crypto++/md2.h>
#include <crypto++/md4.h>
#include <crypto++/md5.h>
#include <crypto++/ripemd.h>
#include <crypto++/sha.h>
#include <crypto++/tiger.h>
#endif
#if defined(CORVA_PEER_ISAL)
#include <isa-l.h>
#include <isa-l/crc.h>
#endif
#if defined(CORVA_PEER_GCRYPT)
#include <gcrypt.h>
#endif

namespace {

using namespace corva::hash;

// Hex text of a digest, the form every contestant is compared in.
using TDigestFn = std::function<std::string(const std::uint8_t* data, std::size_t length)>;

[[maybe_unused]] std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(2 * count, '0');
    for (std::size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15U];
    }
    return text;
}

[[maybe_unused]] std::string Hex32(std::uint32_t value)
{
    const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(value >> 24),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value)};
    return Hex(bytes.data(), bytes.size());
}

void Append(std::string& list, const char* separator, const std::string& item)
{
    if (!list.empty()) {
        list += separator;
    }
    list += item;
}

struct TContestant {
    std::string Name;
    TDigestFn Digest;
};

// --- peers -----------------------------------------------------------------

std::vector<std::string> gPeerInfo; // one line per peer for the header

#if defined(CORVA_PEER_OPENSSL)
// The providers, the digests fetched from them and one context, released
// before main returns so that a leak checker sees only real leaks (a static
// destructor would run after OpenSSL's own exit handler has torn it down).
struct TOpenSsl {
    OSSL_PROVIDER* Default = nullptr;
    OSSL_PROVIDER* Legacy = nullptr;
    EVP_MD_CTX* Context = nullptr;
    std::vector<std::pair<std::string, EVP_MD*>> Digests;

    void Release()
    {
        for (auto& entry : Digests) {
            EVP_MD_free(entry.second);
        }
        EVP_MD_CTX_free(Context);
        if (Legacy != nullptr) {
            OSSL_PROVIDER_unload(Legacy);
        }
        if (Default != nullptr) {
            OSSL_PROVIDER_unload(Default);
        }
        *this = TOpenSsl();
    }

    // Null for a digest this OpenSSL lacks (MD2 in any build, MD4 without
    // the legacy provider).
    const EVP_MD* Fetch(const char* name)
    {
        for (const auto& [n, md] : Digests) {
            if (n == name) {
                return md;
            }
        }
        EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
        ERR_clear_error();
        Digests.emplace_back(name, md);
        return md;
    }
};

TOpenSsl gOpenSsl;

void InitOpenSsl()
{
    // Loading any provider by hand stops OpenSSL from loading the default
    // one by itself, so both are loaded; MD4 is only in the legacy one.
    gOpenSsl.Default = OSSL_PROVIDER_load(nullptr, "default");
    gOpenSsl.Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    gOpenSsl.Context = EVP_MD_CTX_new();
    ERR_clear_error();
    gPeerInfo.push_back(std::string("openssl: ") + OpenSSL_version(OPENSSL_VERSION) + ", EVP, legacy provider "
        + (gOpenSsl.Legacy != nullptr ? "loaded" : "unavailable (its digests are skipped)"));
}

void AddOpenSsl(std::vector<TContestant>& out, const char* name)
{
    const EVP_MD* md = gOpenSsl.Fetch(name);
    if (md == nullptr || gOpenSsl.Context == nullptr) {
        return;
    }
    out.push_back({"openssl", [md](const std::uint8_t* data, std::size_t length) {
                       EVP_MD_CTX* context = gOpenSsl.Context;
                       std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
                       unsigned size = 0;
                       if (EVP_DigestInit_ex2(context, md, nullptr) != 1 || EVP_DigestUpdate(context, data, length) != 1
                           || EVP_DigestFinal_ex(context, digest.data(), &size) != 1) {
                           return std::string("(openssl error)");
                       }
                       return Hex(digest.data(), size);
                   }});
}
#endif

#if defined(CORVA_PEER_RHASH)
void InitRhash()
{
    // librhash may hand some digests to OpenSSL; we want its own code.
    rhash_set_openssl_mask(0);
    rhash_library_init();
    const auto version = static_cast<unsigned>(rhash_get_version());
    char text[96];
    std::snprintf(text, sizeof text, "rhash: librhash %u.%u.%u, its own code (OpenSSL off)", (version >> 24) & 255U,
        (version >> 16) & 255U, (version >> 8) & 255U);
    gPeerInfo.emplace_back(text);
}

TDigestFn RhashDigest(unsigned id)
{
    return [id](const std::uint8_t* data, std::size_t length) {
        std::array<unsigned char, 64> digest{};
        if (rhash_msg(id, data, length, digest.data()) != 0) {
            return std::string("(rhash error)");
        }
        return Hex(digest.data(), static_cast<std::size_t>(rhash_get_digest_size(id)));
    };
}
#endif

#if defined(CORVA_PEER_NETTLE)
TDigestFn NettleDigest(const nettle_hash& hash)
{
    return [&hash](const std::uint8_t* data, std::size_t length) {
        alignas(64) std::array<unsigned char, 1024> context{};
        std::array<std::uint8_t, 64> digest{};
        if (hash.context_size > context.size() || hash.digest_size > digest.size()) {
            return std::string("(nettle context too large)");
        }
        hash.init(context.data());
        hash.update(context.data(), length, data);
        hash.digest(context.data(), hash.digest_size, digest.data());
        return Hex(digest.data(), hash.digest_size);
    };
}
#endif

#if defined(CORVA_PEER_CRYPTOPP)
template <typename H> TDigestFn CryptoppDigest()
{
    return [](const std::uint8_t* data, std::size_t length) {
        H hash;
        std::array<CryptoPP::byte, H::DIGESTSIZE> digest{};
        hash.CalculateDigest(digest.data(), data, length);
        return Hex(digest.data(), digest.size());
    };
}
#endif

#if defined(CORVA_PEER_GCRYPT)
void InitGcrypt()
{
    // Without these calls libgcrypt warns that it was used uninitialised; no
    // secure memory is needed to hash public bytes.
    const char* version = gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    gPeerInfo.push_back(std::string("gcrypt: libgcrypt ") + (version != nullptr ? version : "?")
        + ", gcry_md_hash_buffer (one call, as its own whole-buffer interface)");
}

TDigestFn GcryptDigest(int algo)
{
    return [algo](const std::uint8_t* data, std::size_t length) {
        const unsigned size = gcry_md_get_algo_dlen(algo);
        std::array<unsigned char, 64> digest{};
        if (size == 0 || size > digest.size() || gcry_md_test_algo(algo) != 0) {
            return std::string("(gcrypt lacks this digest)");
        }
        gcry_md_hash_buffer(algo, digest.data(), data, length);
        return Hex(digest.data(), size);
    };
}
#endif

void InitPeers()
{
#if defined(CORVA_PEER_OPENSSL)
    InitOpenSsl();
#endif
#if defined(CORVA_PEER_LIBDEFLATE)
    gPeerInfo.emplace_back("libdeflate: " LIBDEFLATE_VERSION_STRING);
#endif
#if defined(CORVA_PEER_RHASH)
    InitRhash();
#endif
#if defined(CORVA_PEER_NETTLE)
    gPeerInfo.push_back(
        "nettle: " + std::to_string(nettle_version_major()) + "." + std::to_string(nettle_version_minor()));
#endif
#if defined(CORVA_PEER_CRYPTOPP)
    gPeerInfo.push_back("crypto++: " + std::to_string(CRYPTOPP_MAJOR) + "." + std::to_string(CRYPTOPP_MINOR) + "."
        + std::to_string(CRYPTOPP_REVISION));
#endif
#if defined(CORVA_PEER_ISAL)
    gPeerInfo.push_back("isa-l: libisal " + std::to_string(ISAL_MAJOR_VERSION) + "."
        + std::to_string(ISAL_MINOR_VERSION) + "." + std::to_string(ISAL_PATCH_VERSION) + ", crc32_gzip_refl");
#endif
#if defined(CORVA_PEER_GCRYPT)
    InitGcrypt();
#endif
    if (gPeerInfo.empty()) {
        gPeerInfo.emplace_back("(none)");
    }
}

void ReleasePeers()
{
#if defined(CORVA_PEER_OPENSSL)
    gOpenSsl.Release();
#endif
}

// Every installed peer that implements the method. The Tiger peers give the
// whole 192-bit digest for every size: the shorter ones are its first bytes.
std::vector<TContestant> PeersFor([[maybe_unused]] THashMethod method)
{
    std::vector<TContestant> out;
    [[maybe_unused]] const auto add = [&out](const char* name, TDigestFn fn) { out.push_back({name, std::move(fn)}); };
#if defined(CORVA_PEER_OPENSSL)
    static constexpr std::array<std::pair<THashMethod, const char*>, 7> openssl{{
        {THashMethod::MD2, "MD2"},
        {THashMethod::MD4, "MD4"},
        {THashMethod::MD5, "MD5"},
        {THashMethod::SHA1, "SHA1"},
        {THashMethod::SHA256, "SHA256"},
        {THashMethod::SHA384, "SHA384"},
        {THashMethod::SHA512, "SHA512"},
    }};
    for (const auto& [m, name] : openssl) {
        if (m == method) {
            AddOpenSsl(out, name);
        }
    }
    if (method == THashMethod::RIPEMD160) {
        AddOpenSsl(out, "RIPEMD160");
    }
#endif
#if defined(CORVA_PEER_LIBDEFLATE)
    if (method == THashMethod::CRC32) {
        add("libdeflate", [](const std::uint8_t* d, std::size_t n) { return Hex32(libdeflate_crc32(0, d, n)); });
    }
    if (method == THashMethod::ADLER32) {
        add("libdeflate", [](const std::uint8_t* d, std::size_t n) { return Hex32(libdeflate_adler32(1, d, n)); });
    }
#endif
#if defined(CORVA_PEER_RHASH)
    switch (method) {
    case THashMethod::CRC32:
        add("rhash", RhashDigest(RHASH_CRC32));
        break;
    case THashMethod::MD4:
        add("rhash", RhashDigest(RHASH_MD4));
        break;
    case THashMethod::MD5:
        add("rhash", RhashDigest(RHASH_MD5));
        break;
    case THashMethod::SHA1:
        add("rhash", RhashDigest(RHASH_SHA1));
        break;
    case THashMethod::SHA256:
        add("rhash", RhashDigest(RHASH_SHA256));
        break;
    case THashMethod::SHA384:
        add("rhash", RhashDigest(RHASH_SHA384));
        break;
    case THashMethod::SHA512:
        add("rhash", RhashDigest(RHASH_SHA512));
        break;
    case THashMethod::RIPEMD160:
        add("rhash", RhashDigest(RHASH_RIPEMD160));
        break;
    case THashMethod::TIGER128:
    case THashMethod::TIGER160:
    case THashMethod::TIGER192:
        add("rhash", RhashDigest(RHASH_TIGER));
        break;
    case THashMethod::GOST:
        add("rhash", RhashDigest(RHASH_GOST94));
        break;
    default:
        break;
    }
#endif
#if defined(CORVA_PEER_NETTLE)
    switch (method) {
    case THashMethod::MD2:
        add("nettle", NettleDigest(nettle_md2));
        break;
    case THashMethod::MD4:
        add("nettle", NettleDigest(nettle_md4));
        break;
    case THashMethod::MD5:
        add("nettle", NettleDigest(nettle_md5));
        break;
    case THashMethod::SHA1:
        add("nettle", NettleDigest(nettle_sha1));
        break;
    case THashMethod::SHA256:
        add("nettle", NettleDigest(nettle_sha256));
        break;
    case THashMethod::SHA384:
        add("nettle", NettleDigest(nettle_sha384));
        break;
    case THashMethod::SHA512:
        add("nettle", NettleDigest(nettle_sha512));
        break;
    case THashMethod::RIPEMD160:
        add("nettle", NettleDigest(nettle_ripemd160));
        break;
    case THashMethod::GOST:
        add("nettle", NettleDigest(nettle_gosthash94));
        break;
    default:
        break;
    }
#endif
#if defined(CORVA_PEER_ISAL)
    if (method == THashMethod::CRC32) {
        add("isa-l", [](const std::uint8_t* d, std::size_t n) { return Hex32(crc32_gzip_refl(0, d, n)); });
    }
#endif
#if defined(CORVA_PEER_GCRYPT)
    static constexpr std::array<std::pair<THashMethod, int>, 12> gcrypt{{
        {THashMethod::CRC32, GCRY_MD_CRC32},
        {THashMethod::MD4, GCRY_MD_MD4},
        {THashMethod::MD5, GCRY_MD_MD5},
        {THashMethod::SHA1, GCRY_MD_SHA1},
        {THashMethod::SHA256, GCRY_MD_SHA256},
        {THashMethod::SHA384, GCRY_MD_SHA384},
        {THashMethod::SHA512, GCRY_MD_SHA512},
        {THashMethod::RIPEMD160, GCRY_MD_RMD160},
        {THashMethod::TIGER128, GCRY_MD_TIGER1},
        {THashMethod::TIGER160, GCRY_MD_TIGER1},
        {THashMethod::TIGER192, GCRY_MD_TIGER1},
        {THashMethod::GOST, GCRY_MD_GOSTR3411_94},
    }};
    for (const auto& [m, algo] : gcrypt) {
        if (m == method && gcry_md_test_algo(algo) == 0) {
            add("gcrypt", GcryptDigest(algo));
        }
    }
#endif
#if defined(CORVA_PEER_CRYPTOPP)
    switch (method) {
    case THashMethod::CRC32:
        add("crypto++", CryptoppDigest<CryptoPP::CRC32>());
        break;
    case THashMethod::ADLER32:
        add("crypto++", CryptoppDigest<CryptoPP::Adler32>());
        break;
    case THashMethod::MD2:
        add("crypto++", CryptoppDigest<CryptoPP::Weak::MD2>());
        break;
    case THashMethod::MD4:
        add("crypto++", CryptoppDigest<CryptoPP::Weak::MD4>());
        break;
    case THashMethod::MD5:
        add("crypto++", CryptoppDigest<CryptoPP::Weak::MD5>());
        break;
    case THashMethod::SHA1:
        add("crypto++", CryptoppDigest<CryptoPP::SHA1>());
        break;
    case THashMethod::SHA256:
        add("crypto++", CryptoppDigest<CryptoPP::SHA256>());
        break;
    case THashMethod::SHA384:
        add("crypto++", CryptoppDigest<CryptoPP::SHA384>());
        break;
    case THashMethod::SHA512:
        add("crypto++", CryptoppDigest<CryptoPP::SHA512>());
        break;
    case THashMethod::RIPEMD128:
        add("crypto++", CryptoppDigest<CryptoPP::RIPEMD128>());
        break;
    case THashMethod::RIPEMD160:
        add("crypto++", CryptoppDigest<CryptoPP::RIPEMD160>());
        break;
    case THashMethod::TIGER128:
    case THashMethod::TIGER160:
    case THashMethod::TIGER192:
        add("crypto++", CryptoppDigest<CryptoPP::Tiger>());
        break;
    default:
        break;
    }
#endif
    return out;
}

// GOST R 34.11-94 has two parameter sets in use, Tiger two byte orders and
// CRC-32 two bit orders; say which of the peers' variants computes the same
// function as ours.
std::vector<TContestant> Variants(THashMethod method)
{
    std::vector<TContestant> out;
    if (method == THashMethod::CRC32) {
#if defined(CORVA_PEER_ISAL)
        out.push_back({"isa-l crc32_gzip_refl",
            [](const std::uint8_t* d, std::size_t n) { return Hex32(crc32_gzip_refl(0, d, n)); }});
        out.push_back(
            {"isa-l crc32_ieee", [](const std::uint8_t* d, std::size_t n) { return Hex32(crc32_ieee(0, d, n)); }});
#endif
        return out;
    }
    if (method == THashMethod::TIGER192) {
#if defined(CORVA_PEER_GCRYPT)
        out.push_back({"gcrypt tiger", GcryptDigest(GCRY_MD_TIGER)});
        out.push_back({"gcrypt tiger1", GcryptDigest(GCRY_MD_TIGER1)});
#endif
        return out;
    }
#if defined(CORVA_PEER_RHASH)
    out.push_back({"rhash gost94", RhashDigest(RHASH_GOST94)});
    out.push_back({"rhash gost94-cryptopro", RhashDigest(RHASH_GOST94_CRYPTOPRO)});
#endif
#if defined(CORVA_PEER_NETTLE)
    out.push_back({"nettle gosthash94", NettleDigest(nettle_gosthash94)});
    out.push_back({"nettle gosthash94cp", NettleDigest(nettle_gosthash94cp)});
#endif
#if defined(CORVA_PEER_GCRYPT)
    out.push_back({"gcrypt gostr3411_94", GcryptDigest(GCRY_MD_GOSTR3411_94)});
    out.push_back({"gcrypt gostr3411_cp", GcryptDigest(GCRY_MD_GOSTR3411_CP)});
#endif
    return out;
}

// --- digest agreement --------------------------------------------------------

// A peer may write the same digest in another byte order; that is reported
// but not a disagreement. A peer's longer digest agrees when ours is its start.
enum class TAgreement { Same, Words32Reversed, Words64Reversed, AllReversed, Differs };

std::string ReverseBytes(const std::string& hex, std::size_t groupBytes)
{
    const std::size_t group = 2 * groupBytes;
    if (group == 0 || hex.size() % group != 0) {
        return {};
    }
    std::string out(hex.size(), '0');
    for (std::size_t start = 0; start < hex.size(); start += group) {
        for (std::size_t i = 0; i < group; i += 2) {
            out[start + i] = hex[start + group - 2 - i];
            out[start + i + 1] = hex[start + group - 1 - i];
        }
    }
    return out;
}

TAgreement Compare(const std::string& ours, const std::string& peer)
{
    const auto starts = [&ours](const std::string& text) {
        return !ours.empty() && text.size() >= ours.size() && text.compare(0, ours.size(), ours) == 0;
    };
    if (starts(peer)) {
        return TAgreement::Same;
    }
    if (starts(ReverseBytes(peer, 4))) {
        return TAgreement::Words32Reversed;
    }
    if (starts(ReverseBytes(peer, 8))) {
        return TAgreement::Words64Reversed;
    }
    if (starts(ReverseBytes(peer, peer.size() / 2))) {
        return TAgreement::AllReversed;
    }
    return TAgreement::Differs;
}

const char* AgreementText(TAgreement a)
{
    switch (a) {
    case TAgreement::Same:
        return "same digest";
    case TAgreement::Words32Reversed:
        return "same digest, bytes of each 32-bit word in reverse order";
    case TAgreement::Words64Reversed:
        return "same digest, bytes of each 64-bit word in reverse order";
    case TAgreement::AllReversed:
        return "same digest, bytes in reverse order";
    case TAgreement::Differs:
        return "MISMATCH";
    }
    return "";
}

std::string OurDigest(THashMethod method, const std::uint8_t* data, std::size_t length)
{
    std::string text;
    const int code
        = HashBuffer(HashMethodType(static_cast<int>(method)), data, static_cast<std::int32_t>(length), text);
    return code == HASH_OK ? text : "(engine error " + std::to_string(code) + ")";
}

// --- timing --------------------------------------------------------------------

// Consumes every digest so no call can be dropped.
std::size_t gSink = 0;

// The processor time of this thread by default: on a busy machine the wall
// clock also counts the time other processes held our core.
bool gCpuClock = true;

double Now()
{
    timespec t{};
    clock_gettime(gCpuClock ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The digest of the last call is kept for the check, which so costs no
// extra pass over the large buffer (MD2 needs seconds for one).
double MegabytesPerSecond(
    const TContestant& c, const std::vector<std::uint8_t>& buffer, double seconds, std::string& digest)
{
    // Reading the thread's processor time is a system call (two
    // microseconds on our test machine), as long as a whole call on 256 KiB
    // for the fastest methods: the calls between two readings double until
    // they take a millisecond, so the clock costs under 0.2%.
    const double start = Now();
    std::size_t calls = 0;
    std::size_t batch = 1;
    double elapsed = 0;
    do {
        for (std::size_t i = 0; i < batch; ++i) {
            digest = c.Digest(buffer.data(), buffer.size());
            gSink += digest.size();
        }
        calls += batch;
        const double before = elapsed;
        elapsed = Now() - start;
        if (elapsed - before < 1e-3) {
            batch *= 2;
        }
    } while (elapsed < seconds);
    return static_cast<double>(calls) * static_cast<double>(buffer.size()) / elapsed / 1e6;
}

struct TResult {
    std::string Name;
    double Best = 0;
    std::vector<double> Rounds; // MB/s of each round
    TAgreement Agreement = TAgreement::Same;
    std::string Digest;
};

// The median over the rounds of ours / the fastest of the peers in the same
// round. All of them ran back to back, so each ratio sees one state of the
// machine, while the best rounds may come from different ones: a spell that
// slows one contestant's turn moves its best round little but may decide a
// close race of best rounds. Against the fastest peer of each round it leans,
// if anything, towards the peers.
double MedianRatio(const TResult& ours, const std::vector<const TResult*>& peers)
{
    std::vector<double> ratios;
    for (std::size_t r = 0; r < ours.Rounds.size(); ++r) {
        double fastest = 0;
        for (const TResult* peer : peers) {
            if (r < peer->Rounds.size()) {
                fastest = std::max(fastest, peer->Rounds[r]);
            }
        }
        if (fastest > 0) {
            ratios.push_back(ours.Rounds[r] / fastest);
        }
    }
    if (ratios.empty()) {
        return 0;
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

struct TOptions {
    double Seconds = 0.12;
    int Rounds = 9;
    bool Small = true;
    bool Large = true;
    std::vector<THashMethod> Methods;
};

// The order of the tables: the cheap checksums first, then by family.
constexpr std::array<THashMethod, HashMethodCount> kMethodOrder{THashMethod::CRC32, THashMethod::ADLER32,
    THashMethod::MD2, THashMethod::MD4, THashMethod::MD5, THashMethod::SHA1, THashMethod::SHA256, THashMethod::SHA384,
    THashMethod::SHA512, THashMethod::RIPEMD128, THashMethod::RIPEMD160, THashMethod::TIGER128, THashMethod::TIGER160,
    THashMethod::TIGER192, THashMethod::GOST};

std::string Speed(double mbps)
{
    char text[32];
    std::snprintf(text, sizeof text, mbps >= 100 ? "%.0f" : "%.1f", mbps);
    return text;
}

std::vector<std::uint8_t> MakeBuffer(std::size_t size)
{
    // splitmix64 from a fixed seed: the same bytes on every run.
    std::vector<std::uint8_t> buffer(size);
    std::uint64_t state = 0x436F7276616E65ULL;
    for (std::size_t i = 0; i < size; i += 8) {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        std::memcpy(buffer.data() + i, &z, std::min<std::size_t>(8, size - i));
    }
    return buffer;
}

void RunSize(const TOptions& options, const std::vector<std::uint8_t>& buffer, const char* title)
{
    // A short odd length as well: a byte order or padding slip shows there too.
    constexpr std::size_t kShort = 111;
    // "peer: agreement" and the methods it holds for, in order of appearance.
    std::vector<std::pair<std::string, std::string>> notes;
    const auto note = [&notes](const std::string& key, const std::string& method) {
        for (auto& [k, methods] : notes) {
            if (k == key) {
                Append(methods, ", ", method);
                return;
            }
        }
        notes.emplace_back(key, method);
    };
    // Every method's contestants first, then the rounds: each round passes
    // over all methods, so a method's rounds lie a whole pass apart (15 s
    // to a minute) and a slow spell of the host, such as another tenant on
    // our core, rarely holds all of them. Within a round a method's
    // contestants still run back to back.
    struct TMethodRun {
        THashMethod Method;
        std::vector<TContestant> Contestants;
        std::vector<TResult> Results;
    };
    std::vector<TMethodRun> runs;
    for (const THashMethod method : options.Methods) {
        TMethodRun run{
            method, {{"ours", [method](const std::uint8_t* d, std::size_t n) { return OurDigest(method, d, n); }}}, {}};
        for (TContestant& peer : PeersFor(method)) {
            run.Contestants.push_back(std::move(peer));
        }
        run.Results.resize(run.Contestants.size());
        runs.push_back(std::move(run));
    }
    for (int round = 0; round < options.Rounds; ++round) {
        std::fprintf(stderr, "%s: round %d of %d...\n", title, round + 1, options.Rounds);
        for (TMethodRun& run : runs) {
            // Each round starts with the next contestant, so none always
            // runs first after the previous method.
            const std::size_t count = run.Contestants.size();
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(round)) % count;
                TResult& r = run.Results[i];
                r.Rounds.push_back(MegabytesPerSecond(run.Contestants[i], buffer, options.Seconds, r.Digest));
                r.Best = std::max(r.Best, r.Rounds.back());
            }
        }
    }

    std::printf("\n## %s\n\n", title);
    std::printf(
        "| method | ours MB/s | best peer | peer MB/s | median ratio | best-round ratio | all peers (MB/s) |\n");
    std::printf("|---|---:|---|---:|---:|---:|---|\n");
    for (TMethodRun& run : runs) {
        const std::string name = HashMethodName(static_cast<int>(run.Method));
        const std::vector<TContestant>& contestants = run.Contestants;
        std::vector<TResult>& results = run.Results;

        const std::string& ours = results[0].Digest;
        const std::string oursShort = contestants[0].Digest(buffer.data(), kShort);
        for (std::size_t i = 0; i < contestants.size(); ++i) {
            TResult& r = results[i];
            r.Name = contestants[i].Name;
            r.Agreement = Compare(ours, r.Digest);
            if (Compare(oursShort, contestants[i].Digest(buffer.data(), kShort)) != r.Agreement) {
                r.Agreement = TAgreement::Differs;
            }
            if (r.Agreement == TAgreement::Differs) {
                note(r.Name + " " + name + ": MISMATCH, ours " + ours + ", " + r.Name + " " + r.Digest, name);
            } else if (r.Agreement != TAgreement::Same) {
                note(r.Name + ": " + AgreementText(r.Agreement), name);
            }
        }

        // The best peer among those that agree with us; any peer when none does.
        const TResult* best = nullptr;
        for (int pass = 0; pass < 2 && best == nullptr; ++pass) {
            for (std::size_t i = 1; i < results.size(); ++i) {
                const bool agrees = results[i].Agreement != TAgreement::Differs;
                if ((agrees || pass == 1) && (best == nullptr || results[i].Best > best->Best)) {
                    best = &results[i];
                }
            }
        }
        // The median, from the same candidates as the best peer.
        std::vector<const TResult*> candidates;
        for (std::size_t i = 1; i < results.size(); ++i) {
            if (results[i].Agreement != TAgreement::Differs || best->Agreement == TAgreement::Differs) {
                candidates.push_back(&results[i]);
            }
        }
        const double median = MedianRatio(results[0], candidates);
        std::string all;
        for (std::size_t i = 1; i < results.size(); ++i) {
            Append(all, ", ", results[i].Name + " " + Speed(results[i].Best));
            if (results[i].Agreement == TAgreement::Differs) {
                all += " MISMATCH";
            } else if (results[i].Agreement != TAgreement::Same) {
                all += "*";
            }
        }
        if (best == nullptr) {
            std::printf("| %s | %s | - | - | - | - | - |\n", name.c_str(), Speed(results[0].Best).c_str());
        } else {
            std::printf("| %s | %s | %s%s | %s | %.2f | %.2f | %s |\n", name.c_str(), Speed(results[0].Best).c_str(),
                best->Name.c_str(), best->Agreement == TAgreement::Differs ? " MISMATCH" : "",
                Speed(best->Best).c_str(), median, results[0].Best / best->Best, all.c_str());
        }
        std::fflush(stdout);
    }
    if (notes.empty()) {
        std::printf("\nEvery peer's digest equals ours.\n");
    } else {
        std::printf("\nDigests (* the same digest in another byte order; all others equal ours):\n\n");
        for (const auto& [key, methods] : notes) {
            if (key.find("MISMATCH") != std::string::npos) {
                std::printf("- %s\n", key.c_str());
            } else {
                std::printf("- %s (%s)\n", key.c_str(), methods.c_str());
            }
        }
    }
}

void PrintFlags(const char* title, const TCpuFeatures& f)
{
    const std::array<std::pair<const char*, bool>, 13> flags{{
        {"ssse3", f.Ssse3},
        {"sse4.1", f.Sse41},
        {"pclmul", f.Pclmul},
        {"sha", f.Sha},
        {"avx", f.Avx},
        {"avx2", f.Avx2},
        {"bmi1", f.Bmi1},
        {"bmi2", f.Bmi2},
        {"avx512f", f.Avx512F},
        {"avx512bw", f.Avx512BW},
        {"avx512vl", f.Avx512VL},
        {"avx512vnni", f.Avx512Vnni},
        {"vpclmulqdq", f.Vpclmul},
    }};
    std::string text;
    for (const auto& [flag, on] : flags) {
        if (on) {
            Append(text, " ", flag);
        }
    }
    std::printf("- %s: %s\n", title, text.empty() ? "(none)" : text.c_str());
}

void PrintVariants(const std::vector<std::uint8_t>& buffer)
{
    for (const THashMethod method : {THashMethod::CRC32, THashMethod::TIGER192, THashMethod::GOST}) {
        const std::vector<TContestant> variants = Variants(method);
        if (variants.empty()) {
            continue;
        }
        const std::string ours = OurDigest(method, buffer.data(), buffer.size());
        std::string text;
        for (const TContestant& v : variants) {
            const TAgreement a = Compare(ours, v.Digest(buffer.data(), buffer.size()));
            Append(text, "; ", v.Name + ": " + (a == TAgreement::Differs ? "differs" : AgreementText(a)));
        }
        std::printf("- %s variants against ours: %s\n", HashMethodName(static_cast<int>(method)).c_str(), text.c_str());
    }
}

[[noreturn]] void Usage(int code)
{
    std::fprintf(code == 0 ? stdout : stderr,
        "usage: peers [--seconds S] [--rounds N] [--clock cpu|wall] [--size small|large|both]\n"
        "             [--method NAME[,NAME...]]\n"
        "  --seconds S  time per contestant per round (default 0.12)\n"
        "  --clock      cpu: this thread's processor time (default); wall: elapsed time\n"
        "  --rounds N   rounds (default 9)\n"
        "  --size       256 KiB buffer, 64 MiB buffer or both (default both)\n"
        "  --method     only these methods, e.g. SHA256 or crc32,md5 (default all)\n");
    std::exit(code);
}

bool ParseMethods(std::string_view list, std::vector<THashMethod>& out)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        bool found = false;
        for (int m = 0; m < HashMethodCount; ++m) {
            const std::string name = HashMethodName(m);
            if (name.size() == item.size() && std::equal(name.begin(), name.end(), item.begin(), [](char a, char b) {
                    return a == std::toupper(static_cast<unsigned char>(b));
                })) {
                if (std::find(out.begin(), out.end(), static_cast<THashMethod>(m)) == out.end()) {
                    out.push_back(static_cast<THashMethod>(m));
                }
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "peers: unknown method '%.*s'\n", static_cast<int>(item.size()), item.data());
            return false;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    std::vector<THashMethod> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(0);
        }
        if (i + 1 >= argc) {
            Usage(2);
        }
        const char* value = argv[++i];
        char* end = nullptr;
        if (arg == "--seconds") {
            options.Seconds = std::strtod(value, &end);
            if (*end != '\0' || !(options.Seconds > 0 && options.Seconds < 3600)) {
                Usage(2);
            }
        } else if (arg == "--rounds") {
            const long rounds = std::strtol(value, &end, 10);
            if (*end != '\0' || rounds < 1 || rounds > 1000) {
                Usage(2);
            }
            options.Rounds = static_cast<int>(rounds);
        } else if (arg == "--clock") {
            const std::string_view clock = value;
            if (clock != "cpu" && clock != "wall") {
                Usage(2);
            }
            gCpuClock = clock == "cpu";
        } else if (arg == "--size") {
            const std::string_view size = value;
            options.Small = size == "small" || size == "both";
            options.Large = size == "large" || size == "both";
            if (!options.Small && !options.Large) {
                Usage(2);
            }
        } else if (arg == "--method") {
            if (!ParseMethods(value, chosen)) {
                Usage(2);
            }
        } else {
            Usage(2);
        }
    }
    for (const THashMethod m : kMethodOrder) {
        if (chosen.empty() || std::find(chosen.begin(), chosen.end(), m) != chosen.end()) {
            options.Methods.push_back(m);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const TOptions options = ParseOptions(argc, argv);
    InitPeers();

    std::printf("# Hash engine against peer libraries\n\n");
    std::printf("- engine: SHA1/SHA256 %s, SHA384/SHA512 %s, ADLER32 %s, TIGER %s%s\n", ActiveSHA256Path().Name,
        ActiveSHA512Path().Name, ActiveAdler32Path().Name, ActiveTigerPath().Name,
        PortableForced() ? " (CORVA_PORTABLE set)" : "");
    PrintFlags("processor", CpuFeatures());
    PrintFlags("engine may use", UsableCpuFeatures());
    for (const std::string& info : gPeerInfo) {
        std::printf("- %s\n", info.c_str());
    }
    std::printf(
        "- timing: rounds %d, %.2f s of %s time per contestant per round, contestants in turn; "
        "MB/s = 10^6 bytes/s; ratios above 1: we are faster; median ratio: median over the rounds of ours / the "
        "fastest peer of that round; best-round ratio: our best round / the best peer's (the peer with the best "
        "round, whose figures are shown)\n",
        options.Rounds, options.Seconds, gCpuClock ? "thread processor" : "wall-clock");

    const std::vector<std::uint8_t> small = MakeBuffer(std::size_t{256} << 10);
    PrintVariants(small);
    std::fflush(stdout);
    if (options.Small) {
        RunSize(options, small, "256 KiB buffer (in L2), hashed repeatedly");
    }
    if (options.Large) {
        const std::vector<std::uint8_t> large = MakeBuffer(std::size_t{64} << 20);
        RunSize(options, large, "64 MiB buffer");
    }
    ReleasePeers();
    return gSink == 0 ? 1 : 0;
}
