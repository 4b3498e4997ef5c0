// Login credential encryption against libcrypto: blocks the client makes decrypt with the login key's
// private half (the test peer's key file) to exactly the UTF-8 pair.
#include "net/services/lumenetencrypt.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lumenetencrypt_test {

namespace {

// RSAES-OAEP with SHA-1 and MGF1-SHA-1, as libcrypto does it.
bool Decrypt(const std::vector<u8> &block, std::string *plain) {
    // A missing or unreadable key file gives false, which the callers' ASSERT_TRUE turns into a
    // test failure.
    FILE *file = fopen(TN_LOGIN_KEY_PEM, "r");
    if (!file) return false;
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    fclose(file);
    if (!key) return false;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = false;
    size_t bytes = 0;
    // No digest is set because libcrypto's OAEP defaults to SHA-1 for both the label hash and
    // MGF1. The call with a null output only asks for a sufficient buffer size.
    if (EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
        EVP_PKEY_decrypt(ctx, nullptr, &bytes, block.data(), block.size()) > 0) {
        std::vector<u8> out(bytes);
        if (EVP_PKEY_decrypt(ctx, out.data(), &bytes, block.data(), block.size()) > 0) {
            // The second call has replaced bytes with the real plaintext length, which is shorter
            // than the buffer.
            plain->assign((const char *)out.data(), bytes);
            ok = true;
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

std::vector<u8> Encrypt(const std::u16string &name, const std::u16string &password) {
    // Four guard bytes follow the 256-byte block, and the callee is told about all 260, so the
    // test shows that it writes a block of key size and not one of buffer size.
    std::vector<u8> block(LOGIN_KEY_BYTES + 4, 0xEE);
    EXPECT_EQ(LoginEncryptCredentials((u32)block.size(), block.data(), name.c_str(), password.c_str()), 256u);
    EXPECT_EQ(block[256], 0xEE); // nothing past the block
    block.resize(LOGIN_KEY_BYTES);
    return block;
}

TEST(LoginEncrypt, BlocksDecryptToTheUtf8Pair) {
    struct Case {
        const char *name;
        std::u16string account, password;
        std::string plain;
    };
    // The longest pair is 106 + 1 + 107 = 214 bytes with its colon, exactly the limit of 256 - 2 *
    // 20 - 2. The non-ASCII cases show that length counts UTF-8 bytes and not UTF-16 units: U+20AC
    // becomes three.
    const Case cases[] = {
        {"seven bytes", u"abc", u"xyz", "abc:xyz"},
        {"empty both", u"", u"", ":"},
        {"non-ASCII", u"caf\u00e9", u"pw", "caf\xc3\xa9:pw"},
        // 214 bytes: no zero bytes between the label hash and 0x01.
        {"214 bytes", std::u16string(106, u'a'), std::u16string(107, u'b'),
         std::string(106, 'a') + ":" + std::string(107, 'b')},
        {"three-byte units", u"\u20ac", u"x", "\xe2\x82\xac:x"},
    };
    for (const Case &c : cases) {
        std::string plain;
        ASSERT_TRUE(Decrypt(Encrypt(c.account, c.password), &plain)) << c.name;
        EXPECT_EQ(plain, c.plain) << c.name;
    }
}

// OAEP mixes a random seed into each block, so equal credentials must give different ciphertexts
// that decrypt to the same text.
TEST(LoginEncrypt, EachBlockHasAFreshSeed) {
    std::vector<u8> first = Encrypt(u"abc", u"xyz"), second = Encrypt(u"abc", u"xyz");
    EXPECT_NE(first, second);
    std::string a, b;
    ASSERT_TRUE(Decrypt(first, &a));
    ASSERT_TRUE(Decrypt(second, &b));
    EXPECT_EQ(a, b);
}

TEST(LoginEncrypt, TooLongAPairIsAFatalAssertion) {
    // 107 + 1 + 107 = 215 bytes is one over the limit of 214, the smallest length that must fail.
    // The string is the text of the expected assertion, so rewording that condition breaks this
    // test.
    TestExpectAssertion(
        [] {
            u8 block[LOGIN_KEY_BYTES];
            LoginEncryptCredentials(sizeof(block), block, std::u16string(107, u'a').c_str(),
                                    std::u16string(107, u'b').c_str());
        },
        "srcBytes <= destBytes - 2 * HASH_LEN - 2");
}

TEST(LoginEncrypt, Mgf1MasksAsTheStandardDefinesIt) {
    // MGF1-SHA-1 of the seed "foo" for 5 bytes is 1ac9075cd4 (the first digest, SHA-1 of "foo" ||
    // 0x00000000).
    u8 data[5] = {};
    // XOR into zeros leaves the bare mask to compare. Five bytes fit in the first 20-byte digest,
    // so the counter does not advance here.
    LoginMgf1Xor("foo", 3, data, sizeof(data));
    const u8 expected[5] = {0x1a, 0xc9, 0x07, 0x5c, 0xd4};
    EXPECT_EQ(0, memcmp(data, expected, sizeof(data)));
}

TEST(LoginEncrypt, TheModulusSettingTakesOnly512HexDigitsWithTheTopBitSet) {
    u8 modulus[LOGIN_KEY_BYTES];
    // Each refusal breaks one rule: too few digits, then 0x77 as top byte with its high bit clear,
    // then a character that is not hexadecimal.
    EXPECT_FALSE(LoginKeyModulusFromText("abc", modulus));
    EXPECT_FALSE(LoginKeyModulusFromText(std::string(512, '7').c_str(), modulus));
    EXPECT_FALSE(LoginKeyModulusFromText(std::string(512, 'g').c_str(), modulus));
    // The text has the most significant byte first and the stored modulus has it last, so the
    // leading C1 ends up at index 255.
    ASSERT_TRUE(LoginKeyModulusFromText(("C1" + std::string(510, '0')).c_str(), modulus));
    EXPECT_EQ(modulus[LOGIN_KEY_BYTES - 1], 0xC1);
    EXPECT_EQ(modulus[0], 0);
}

} // namespace

} // namespace lumenetencrypt_test
