// SHA-224 runs on SHA-256's block paths from its own initial values.
#include "hash/SHA224.h"
#include "MethodTesting.h"

namespace corva::hash {
namespace {

const methodtest::TMethod kMethods[] = {
    {"SHA224", "sha224-vectors.tsv", methodtest::MakeDigest<TSHA256Context, 28>(SHA224Init, SHA224Update, SHA224Final)},
};

CORVA_INSTANTIATE_METHOD_TESTS(Sha224, kMethods);

} // namespace
} // namespace corva::hash
