// The four SHA-3 digests share one sponge and differ in rate and length.
#include "hash/SHA3.h"
#include "MethodTesting.h"

namespace corva::hash {
namespace {

const methodtest::TMethod kMethods[] = {
    {"SHA3-224", "sha3-vectors.tsv", methodtest::MakeDigest<TSHA3Context, 28>(SHA3_224Init, SHA3Update, SHA3_224Final)},
    {"SHA3-256", "sha3-vectors.tsv", methodtest::MakeDigest<TSHA3Context, 32>(SHA3_256Init, SHA3Update, SHA3_256Final)},
    {"SHA3-384", "sha3-vectors.tsv", methodtest::MakeDigest<TSHA3Context, 48>(SHA3_384Init, SHA3Update, SHA3_384Final)},
    {"SHA3-512", "sha3-vectors.tsv", methodtest::MakeDigest<TSHA3Context, 64>(SHA3_512Init, SHA3Update, SHA3_512Final)},
};

CORVA_INSTANTIATE_METHOD_TESTS(Sha3, kMethods);

} // namespace
} // namespace corva::hash
