// Feeding the engine in pieces must give the one-shot digest. Byte 0 picks
// the method, byte 1 the number of cuts, then two bytes per cut place it in
// the data that follows. Run it with CORVA_PORTABLE unset and set: the code
// paths are chosen once per process.
#include "hash/CryptoAPI.h"
#include "hash/HashMethods.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace corva::hash;

void Fail(const char* what, int method, const std::string& a, const std::string& b)
{
    std::fprintf(stderr, "%s: %s\n  %s\n  %s\n", what, HashMethodName(method).c_str(), a.c_str(), b.c_str());
    std::abort();
}

bool IsLowerHex(const std::string& text)
{
    return std::all_of(
        text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int method = data[0] % HashMethodCount;
    const std::size_t cutCount = data[1] % 16U;
    const std::size_t header = 2 + 2 * cutCount;
    if (size < header) {
        return 0;
    }
    const std::uint8_t* payload = data + header;
    const std::size_t length = size - header;

    std::vector<std::size_t> cuts;
    cuts.reserve(cutCount + 2);
    cuts.push_back(0);
    for (std::size_t i = 0; i < cutCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(data[2 + 2 * i]) << 8U | data[3 + 2 * i];
        cuts.push_back(at % (length + 1));
    }
    cuts.push_back(length);
    std::sort(cuts.begin(), cuts.end());

    const std::uint32_t type = HashMethodType(method);
    std::string whole;
    if (HashBuffer(type, payload, static_cast<std::int32_t>(length), whole) != HASH_OK) {
        Fail("HashBuffer failed", method, "", "");
    }
    THashHandle handle;
    if (HashInit(&handle, type) != HASH_OK) {
        Fail("HashInit failed", method, "", "");
    }
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Empty pieces included: they must change nothing.
        if (HashUpdate(&handle, payload + cuts[i], static_cast<std::int32_t>(cuts[i + 1] - cuts[i])) != HASH_OK) {
            Fail("HashUpdate failed", method, "", "");
        }
    }
    std::string pieces;
    if (HashFinal(&handle, pieces) != HASH_OK) {
        Fail("HashFinal failed", method, "", "");
    }
    if (pieces != whole) {
        Fail("pieces and whole differ", method, pieces, whole);
    }
    if (static_cast<int>(whole.size()) != HashMethodDigits(method) || !IsLowerHex(whole)) {
        Fail("digest text malformed", method, whole, "");
    }
    return 0;
}
