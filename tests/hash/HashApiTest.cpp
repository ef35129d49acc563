// Result codes of the engine facade and the catalogue's conversions.
#include "hash/CryptoAPI.h"
#include "hash/CryptoUtils.h"
#include "hash/HashMethods.h"

#include <gtest/gtest.h>

namespace corva::hash {
namespace {

TEST(HashApi, ResultCodes)
{
    // A marker value: the failing HashFinal and HashBuffer calls below must leave the caller's
    // text as it was.
    std::string text = "untouched";
    const char data[] = "abc";

    EXPECT_EQ(HashInit(nullptr, HASH_MD5), HASH_NO_HANDLE);
    EXPECT_EQ(HashUpdate(nullptr, data, 3), HASH_NO_HANDLE);
    EXPECT_EQ(HashFinal(nullptr, text), HASH_NO_HANDLE);

    // A failed HashInit still records the type it was given, but creates no context. That is how
    // the later HashFinal can answer HASH_UNKNOWN_TYPE, where a handle that was never initialised
    // gives HASH_NO_CONTEXT on update.
    THashHandle unknown;
    EXPECT_EQ(HashInit(&unknown, 264), HASH_UNKNOWN_TYPE);
    EXPECT_EQ(unknown.HashType, 264U);
    EXPECT_EQ(unknown.Context, nullptr);
    EXPECT_EQ(HashFinal(&unknown, text), HASH_UNKNOWN_TYPE);
    EXPECT_EQ(HashBuffer(264, data, 3, text), HASH_UNKNOWN_TYPE);
    EXPECT_EQ(text, "untouched");

    THashHandle fresh;
    EXPECT_EQ(HashUpdate(&fresh, data, 3), HASH_NO_CONTEXT);

    THashHandle handle;
    ASSERT_EQ(HashInit(&handle, HASH_MD5), HASH_OK);
    // An empty update succeeds and must not disturb the state: the digest checked below is that of
    // "abc" alone.
    EXPECT_EQ(HashUpdate(&handle, data, 0), HASH_OK);
    ASSERT_EQ(HashUpdate(&handle, data, 3), HASH_OK);
    ASSERT_EQ(HashFinal(&handle, text), HASH_OK);
    EXPECT_EQ(text, "900150983cd24fb0d6963f7d28e17f72");
    // HashFinal gives up the context, so a further update is refused rather than added to a
    // finished digest.
    EXPECT_EQ(handle.Context, nullptr);
    EXPECT_EQ(HashUpdate(&handle, data, 3), HASH_NO_CONTEXT);

    // A finalised handle can be used again, for another method too.
    ASSERT_EQ(HashInit(&handle, HASH_TIGER192), HASH_OK);
    EXPECT_EQ(handle.Passes, 3);
    ASSERT_EQ(HashUpdate(&handle, data, 3), HASH_OK);
    ASSERT_EQ(HashFinal(&handle, text), HASH_OK);
    EXPECT_EQ(text, "f258c1e88414ab2a527ab541ffc5b8bf935f7b951c132951");
}

TEST(HashApi, AbandonedHandleReleasesItsContext)
{
    // Run under the address sanitizer this catches a leak.
    THashHandle handle;
    // Neither context reaches HashFinal. The second HashInit has to release the SHA512 context it
    // replaces, and the handle's destructor the GOST one.
    ASSERT_EQ(HashInit(&handle, HASH_SHA512), HASH_OK);
    ASSERT_EQ(HashInit(&handle, HASH_GOST), HASH_OK);
    EXPECT_NE(handle.Context, nullptr);
}

TEST(HashCatalogue, NamesAndTypes)
{
    // Valid ordinals run from 0 to 14. One outside that range on either side gives a descriptive
    // text that includes the number, not an empty name.
    EXPECT_EQ(HashMethodName(0), "ADLER32");
    EXPECT_EQ(HashMethodName(14), "GOST");
    EXPECT_EQ(HashMethodName(15), "Undefined (15)");
    EXPECT_EQ(HashMethodName(-1), "Undefined (-1)");

    EXPECT_EQ(HashMethodType(4), static_cast<std::uint32_t>(HASH_MD5));
    std::string error;
    // Type 0 signals an unknown ordinal, and the error string, an optional argument, says which
    // one it was.
    EXPECT_EQ(HashMethodType(15, &error), 0U);
    EXPECT_EQ(error, "Unknown hash method: Ord(15)");

    std::string text = "kept";
    EXPECT_NE(HashMethodBuffer("x", 1, 15, text), 0);
    EXPECT_EQ(text, "kept");
}

// The type codes have gaps (260, 264 to 268): each code finds its own row,
// every other code none.
TEST(HashCatalogue, EveryTypeCodeFindsItsRowAndNoOther)
{
    // The expected row comes from a plain scan of the table. Comparing pointers, not contents,
    // requires the lookup to return the table's own row, and a null pointer for a code without
    // one.
    for (std::uint32_t type = 0; type < 1024; ++type) {
        const THashMethodInfo* expected = nullptr;
        for (const THashMethodInfo& method : HashMethodTable()) {
            if (method.Type == type) {
                expected = &method;
            }
        }
        EXPECT_EQ(FindHashMethodByType(type), expected) << type;
        EXPECT_EQ(IsKnownHashType(type), expected != nullptr) << type;
    }
    EXPECT_EQ(FindHashMethodByType(0xFFFFFFFFU), nullptr);
}

TEST(HashCatalogue, SetToTextAndBack)
{
    const std::string all = HashMethodsToStr(AllHashMethods);
    EXPECT_EQ(
        all, "ADLER32,CRC32,MD2,MD4,MD5,SHA1,SHA256,SHA384,SHA512,RIPEMD128,RIPEMD160,TIGER128,TIGER160,TIGER192,GOST");
    EXPECT_EQ(StrToHashMethods(all), AllHashMethods);
    EXPECT_EQ(HashMethodsToStr(0), "");
    // The text follows the catalogue's order, not the order in which the bits were combined: MD5
    // is added last here but comes out before SHA1.
    EXPECT_EQ(
        HashMethodsToStr(MethodBit(THashMethod::CRC32) | MethodBit(THashMethod::SHA1) | MethodBit(THashMethod::MD5)),
        "CRC32,MD5,SHA1");

    struct TCase {
        const char* Text;
        THashMethods Expected;
    };
    // An item that matches no name is dropped without spoiling the others, quotes around a name
    // are accepted, and a repeated name sets the same bit again.
    const TCase cases[] = {
        {"", 0},
        {"md5,SHA1", MethodBit(THashMethod::SHA1)}, // names are case-sensitive
        {"MD5, SHA1", MethodBit(THashMethod::MD5)}, // the space belongs to the item
        {"\"MD5\",\"GOST\"", MethodBit(THashMethod::MD5) | MethodBit(THashMethod::GOST)},
        {"MD5,MD5,,BOGUS", MethodBit(THashMethod::MD5)},
        {"TIGER192", MethodBit(THashMethod::TIGER192)},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(StrToHashMethods(c.Text), c.Expected) << c.Text;
    }
}

TEST(HashUtils, BitHelpers)
{
    EXPECT_EQ(HexDigits(0xAB, 2), "ab");
    EXPECT_EQ(HexDigits(0x1, 8), "00000001");
    EXPECT_EQ(HexDigits(0x0123456789ABCDEFULL, 16), "0123456789abcdef");
    // Only the requested number of low digits is kept, so the leading 1 of this nine-digit value
    // is lost.
    EXPECT_EQ(HexDigits(0x123456789ULL, 8), "23456789");
    EXPECT_EQ(RotateLeft32(0x80000001U, 1), 0x00000003U);
    EXPECT_EQ(RotateRight32(0x00000003U, 1), 0x80000001U);
    // A rotation by the full width must return the value unchanged. It needs care in the
    // implementation, because shifting a 32-bit value by 32 is undefined in C++.
    EXPECT_EQ(RotateLeft32(0x12345678U, 32), 0x12345678U);
    EXPECT_EQ(RotateRight64(1ULL, 1), 0x8000000000000000ULL);
    EXPECT_EQ(ByteSwap32(0x11223344U), 0x44332211U);
    EXPECT_EQ(ByteSwap64(0x1122334455667788ULL), 0x8877665544332211ULL);
}

} // namespace
} // namespace corva::hash
