#include "base/crypt/crypt.h"
#include "base/crypt/cryptsha.h"
#include "base/rtl/cpu.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace crypt_test {

namespace {

#include "tests/base/crypt/crypt_vectors.inc"

std::vector<u8> FromHex(const char *hex) {
    std::vector<u8> bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back((u8)std::stoul(std::string(hex + i, 2), nullptr, 16));
    return bytes;
}

std::string ToHex(const void *data, u32 bytes) {
    std::string text;
    char buf[3];
    for (u32 i = 0; i < bytes; ++i) {
        snprintf(buf, sizeof(buf), "%02X", ((const u8 *)data)[i]);
        text += buf;
    }
    return text;
}

std::string Digest(u32 algorithm, const std::string &message) {
    u8 digest[32];
    CryptHash(algorithm, digest, (u32)message.size(), message.data());
    return ToHex(digest, algorithm == CRYPT_ALG_SHA1 ? CRYPT_SHA1_DIGEST_BYTES : CRYPT_SHA256_DIGEST_BYTES);
}

// The digests run on both roads: the processor's SHA instructions when it has them, and the portable code.
class CryptHashRoads : public CpuRoadsTest {};

INSTANTIATE_TEST_SUITE_P(Roads, CryptHashRoads, testing::Bool(), CpuRoadName);

// The FIPS 180 examples. SHA-1 digests are given in this program's layout: the standard digest with every
// 4-byte group reversed (a9993e36 4706816a ... becomes 363e99a9 6a810647 ...).
TEST_P(CryptHashRoads, StandardExamples) {
    struct {
        std::string message;
        const char *sha1, *sha256;
    } cases[] = {
        {"abc", "363E99A96A81064771253EBA6CC250789DD8D09C",
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"", "EEA339DA0D4B6B5EEFBF5532901860950907D8AF",
         "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "443E98846ED23B1CA14AAEBAE52951F9F17046E5",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {std::string(1000000, 'a'), "3C97AA34A4DAC4D42BEB1EF63127ADDB6F013465",
         "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Digest(CRYPT_ALG_SHA1, c.message), c.sha1) << c.message.substr(0, 60);
        EXPECT_EQ(Digest(CRYPT_ALG_SHA256, c.message), c.sha256) << c.message.substr(0, 60);
    }
}

// Messages around the padding edges: 55 bytes still fit the length in the last block, 56 need one more.
// Expected values from an independent SHA implementation; message byte i is 7i + 1.
TEST_P(CryptHashRoads, PaddingEdges) {
    struct {
        u32 bytes;
        const char *sha1, *sha256;
    } cases[] = {
        {55, "AE34BB04620B88F464156B5ED2AB14A0FE2BC05F",
         "16FA57A0A3423A715D594516339F36189D6B5F93754A9714FEF202616A9FABFE"},
        {56, "B6FCB9830FB2E3D389B96A373B35B6A1440F6CCC",
         "C37B44E5F1B18554B36966F4F8E08BFBF3164C4B6C10374D12D89850892073C5"},
        {57, "AF02112A1F6E808A8E619CE11B72B4E297C7D538",
         "12B234922502022F755AB8550A3D4E202AD39C81D961A4F59EC39D5FD83D15A7"},
        {63, "0E0915AB2F51BE8D0F35333711AB23965B16B5F9",
         "BBBA992D2C85AF960FB2987A1FD05E0AA82A3DB3C740DD8982A9E273B75E36A3"},
        {64, "E75E30545ABCC7E4D1C6AF962DC54F995F66CB9B",
         "66BD4633ED6F71C4ECFA4763BF7BA1C8EC7612DE9AA6C0578A7B675207C71E0B"},
        {65, "2A42855971733525F6A7D2EBBEEED7EC2CB43DD4",
         "9F7DC47107B750A1F3D35DB5D9547F24EF40DA5B731B9540D4F43710A154F6C9"},
        {119, "C2D6396888ED227FE63AC44AEEFC3BBD38B9049E",
         "A3ED307B730FA77C07531300C6E4A282330011D4D4CAF6BB7B63AE05950F4B66"},
        {120, "7A51408C788BAB1458894BFD5412E3F4B03F4CA3",
         "8E3B15D9FEA7472655AA069620B7F8C2E55EE1499F763200A7515FE826E99D20"},
        {200, "56677FB322763E7E6B2B97FABC04F3467C0906DA",
         "397276EA1F65A10CBD90E9D622AB533CF9FC4E14056FC9915FEB8F4A52D47DC7"},
    };
    for (auto &c : cases) {
        std::string message;
        for (u32 i = 0; i < c.bytes; ++i) message += (char)(u8)(7 * i + 1);
        EXPECT_EQ(Digest(CRYPT_ALG_SHA1, message), c.sha1) << c.bytes;
        EXPECT_EQ(Digest(CRYPT_ALG_SHA256, message), c.sha256) << c.bytes;
    }
}

// Hashing a message in pieces gives the digest of the whole, wherever the pieces split it.
TEST_P(CryptHashRoads, SplitBuffersContinueTheDigest) {
    const void *abc[2] = {"a", "bc"};
    const u32 abcSizes[2] = {1, 2};
    for (u32 algorithm : {CRYPT_ALG_SHA1, CRYPT_ALG_SHA256}) {
        u8 digest[32];
        CryptHashBuffers(algorithm, digest, 2, abcSizes, abc);
        EXPECT_EQ(ToHex(digest, algorithm ? 32 : 20), Digest(algorithm, "abc"));

        std::string message;
        for (u32 i = 0; i < 200; ++i) message += (char)(u8)(7 * i + 1);
        std::string whole = Digest(algorithm, message);
        for (u32 first = 0; first <= 200; first += 7) {
            for (u32 second : {0u, 1u, 63u, 64u, 65u}) {
                if (first + second > 200) continue;
                const void *parts[4] = {message.data(), message.data() + first, nullptr,
                                        message.data() + first + second};
                const u32 sizes[4] = {first, second, 0, 200 - first - second};
                CryptHashBuffers(algorithm, digest, 4, sizes, parts);
                ASSERT_EQ(ToHex(digest, algorithm ? 32 : 20), whole) << first << "+" << second;
            }
        }
    }
}

// The digest of data hashed in the given pieces, on the road chosen now, or changing roads between the
// pieces when alternate is set.
std::vector<u8> HashInPieces(bool sha256, const u8 *data, const std::vector<u32> &pieces, bool alternate) {
    CryptShaState state;
    sha256 ? CryptSha256Init(&state) : CryptSha1Init(&state);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (alternate) CpuForcePortable(i % 2);
        sha256 ? CryptSha256Update(&state, pieces[i], data) : CryptSha1Update(&state, pieces[i], data);
        data += pieces[i];
    }
    std::vector<u8> digest(sha256 ? 32 : 20);
    sha256 ? CryptSha256Final(&state, digest.data()) : CryptSha1Final(&state, digest.data());
    if (alternate) CpuForcePortable(false);
    return digest;
}

// Both roads agree on every message length up to 300 bytes, at every alignment of the data and for
// pieces that split blocks anywhere (several blocks at once, a block completed from the partial one).
TEST(CryptHash, BothRoadsAgree) {
    std::mt19937 random(11);
    std::vector<u8> data(340);
    for (u8 &b : data) b = (u8)random();
    for (bool sha256 : {false, true}) {
        for (u32 bytes = 0; bytes <= 300; ++bytes) {
            u32 offset = bytes % 16;
            std::vector<u32> pieces;
            for (u32 left = bytes; left;) {
                u32 piece = std::min<u32>(left, random() % 3 ? 1 + random() % 200 : 0);
                pieces.push_back(piece);
                left -= piece;
            }
            CpuForcePortable(true);
            std::vector<u8> portable = HashInPieces(sha256, data.data() + offset, pieces, false);
            CpuForcePortable(false);
            ASSERT_EQ(portable, HashInPieces(sha256, data.data() + offset, pieces, false))
                << sha256 << " " << bytes;
            // The roads share the state, so they may take turns on one message.
            ASSERT_EQ(portable, HashInPieces(sha256, data.data() + offset, pieces, true))
                << sha256 << " " << bytes;
        }
    }
    if (!CpuHas(CPU_FEATURE_SHA)) GTEST_SKIP() << "this processor has no SHA instructions: one road only";
}

// RFC 6229 key streams: enciphering zeros gives the key stream itself. The stream is taken in uneven
// pieces so that each offset is reached through a continued stream.
TEST(CryptKey, Rc4KeyStreamVectors) {
    struct {
        const char *key;
        u32 offset;
        const char *stream;
    } cases[] = {
        {"0102030405", 0, "B2396305F03DC027CCC3524A0A1118A8"},
        {"0102030405", 16, "6982944F18FC82D589C403A47A0D0919"},
        {"0102030405", 240, "28CB1132C96CE286421DCAADB8B69EAE"},
        {"0102030405", 4080, "068326A2118416D21F9D04B2CD1CA050"},
        {"0102030405", 4096, "FF25B58995996707E51FBDF08B34D875"},
        {"01020304050607", 0, "293F02D47F37C9B633F2AF5285FEB46B"},
        {"01020304050607", 256, "D0FDB583073CE85AB83917740EC011D5"},
        {"01020304050607", 4096, "E74B0B9731227FD37C0EC08A47DDD8B8"},
        {"0102030405060708090A0B0C0D0E0F10", 0, "9AC7CC9A609D1EF7B2932899CDE41B97"},
        {"0102030405060708090A0B0C0D0E0F10", 16, "5248C4959014126A6E8A84F11D1A9E1C"},
        {"0102030405060708090A0B0C0D0E0F10", 4096, "A36A4C301AE8AC13610CCBC12256CACC"},
        {"C109163908EBE51DEBB46227C6CC8B37641910833222772A", 0, "54B64E6B5A20B5E2EC84593DC7989DA7"},
        {"C109163908EBE51DEBB46227C6CC8B37641910833222772A", 240, "CFCC922FB4A14AB45D6175AABBF2D201"},
        {"C109163908EBE51DEBB46227C6CC8B37641910833222772A", 4080, "63EDD684FB826282FE528F9C0E9237BC"},
    };
    const std::vector<u8> zeros(4112, 0);
    for (auto &c : cases) {
        std::vector<u8> key = FromHex(c.key);
        HCryptKey handle = CryptKeyCreate(CRYPT_ALG_RC4, (u32)key.size(), key.data());
        ASSERT_TRUE(handle);
        std::vector<u8> stream;
        TArray<u8> out;
        for (u32 piece = 1; stream.size() < c.offset + 16; piece = piece * 3 % 509 + 1) {
            CryptKeyTransform(handle, &out, piece, zeros.data());
            ASSERT_EQ(out.Count(), piece);
            stream.insert(stream.end(), out.Ptr(), out.Term());
        }
        EXPECT_EQ(ToHex(stream.data() + c.offset, 16), c.stream) << c.key << " at " << c.offset;
        HandleClose(handle);
    }
}

TEST(CryptKey, TransformsContinueOneStream) {
    const u8 key[3] = {'K', 'e', 'y'};
    const char *text = "Plaintext";
    HCryptKey whole = CryptKeyCreate(CRYPT_ALG_RC4, 3, key);
    HCryptKey split = CryptKeyCreate(CRYPT_ALG_RC4, 3, key);
    TArray<u8> a, b, c;
    CryptKeyTransform(whole, &a, 8, text);
    CryptKeyTransform(split, &b, 3, text);
    CryptKeyTransform(split, &c, 5, text + 3);
    b.AddCount(c.Ptr(), c.Count());
    EXPECT_EQ(ToHex(a.Ptr(), a.Count()), ToHex(b.Ptr(), b.Count()));
    CryptKeyTransform(whole, &a, 0, nullptr);
    EXPECT_EQ(a.Count(), 0u);
    HandleClose(whole);
    HandleClose(split);

    // The well-known example (key "Key", "Plaintext"); deciphering is the same operation, and may run in
    // place.
    HCryptKey enc = CryptKeyCreate(CRYPT_ALG_RC4, 3, key);
    CryptKeyTransform(enc, &a, 9, text);
    EXPECT_EQ(ToHex(a.Ptr(), 9), "BBF316E8D940AF0AD3");
    HCryptKey dec = CryptKeyCreate(CRYPT_ALG_RC4, 3, key);
    CryptKeyTransform(dec, &a, 9, a.Ptr());
    EXPECT_EQ(std::string((const char *)a.Ptr(), 9), text);
    EXPECT_EQ(((CCryptKey *)HandleGetObject(dec, CRYPT_KEY_ACCESS_KEY))->GetBlockBytes(), 1u);
    HandleClose(enc);
    HandleClose(dec);
}

// Expected keys from an independent implementation of the derivation (tools/crypt/crypt_vectors.py).
TEST(CryptKey, DeriveMatchesReference) {
    for (auto &c : kDeriveCases) {
        std::vector<u8> seed = FromHex(c[0]);
        TArray<u8> out;
        CryptKeyDerive(CRYPT_ALG_RC4, 0, (u32)seed.size(), seed.data(), &out);
        ASSERT_EQ(out.Count(), CRYPT_DERIVED_KEY_BYTES);
        EXPECT_EQ(ToHex(out.Ptr(), out.Count()), c[1]) << c[0];
    }
}

TEST(CryptKey, DeriveFoldsTheSeed) {
    TArray<u8> shortKey, repeated, other;
    CryptKeyDerive(CRYPT_ALG_RC4, 0, 3, "abc", &shortKey);
    // A short seed repeats cyclically to fill the 20 bytes; the ignored word changes nothing.
    CryptKeyDerive(CRYPT_ALG_RC4, 1234, 20, "abcabcabcabcabcabcab", &repeated);
    EXPECT_EQ(ToHex(shortKey.Ptr(), 20), ToHex(repeated.Ptr(), 20));
    // Bytes beyond 20 are XORed in: appending 20 zero bytes changes nothing, any other byte does.
    std::string seed = "abcabcabcabcabcabcab" + std::string(20, '\0');
    CryptKeyDerive(CRYPT_ALG_RC4, 0, (u32)seed.size(), seed.data(), &other);
    EXPECT_EQ(ToHex(other.Ptr(), 20), ToHex(repeated.Ptr(), 20));
    seed[39] = 1;
    CryptKeyDerive(CRYPT_ALG_RC4, 0, (u32)seed.size(), seed.data(), &other);
    EXPECT_NE(ToHex(other.Ptr(), 20), ToHex(repeated.Ptr(), 20));
}

// The string-file road: a 64-bit string key, least significant byte first, is derived into an RC4 key
// that enciphers and deciphers the data.
TEST(CryptKey, DerivedKeyRoundTrip) {
    const u64 stringKey = 0x0123456789ABCDEFull;
    u8 keyBytes[8];
    for (u32 i = 0; i < 8; ++i) keyBytes[i] = (u8)(stringKey >> (8 * i));
    TArray<u8> material, cipher, plain;
    CryptKeyDerive(CRYPT_ALG_RC4, 0, 8, keyBytes, &material);
    const char *text = "A coded string's data";
    HCryptKey key = CryptKeyCreate(CRYPT_ALG_RC4, material.Count(), material.Ptr());
    CryptKeyTransform(key, &cipher, (u32)strlen(text), text);
    HandleClose(key);
    EXPECT_NE(0, memcmp(cipher.Ptr(), text, cipher.Count()));
    key = CryptKeyCreate(CRYPT_ALG_RC4, material.Count(), material.Ptr());
    CryptKeyTransform(key, &plain, cipher.Count(), cipher.Ptr());
    HandleClose(key);
    EXPECT_EQ(std::string((const char *)plain.Ptr(), plain.Count()), text);
}

TEST(CryptDeathTest, MisuseIsFatal) {
    u8 digest[32];
    TestExpectAssertion([&] { CryptHash(2, digest, 3, "abc"); },
                        "No valid case for switch variable 'algorithm'");
    TestExpectAssertion([&] { CryptKeyCreate(CRYPT_ALG_SHA1, 3, "abc"); },
                        "No valid case for switch variable 'algorithm'");
    TestExpectAssertion([&] { CryptKeyCreate(CRYPT_ALG_RC4, 0, "abc"); }, "bytes");
    TestExpectAssertion([&] { CryptHash(CRYPT_ALG_SHA1, digest, 3, nullptr); }, "buffer || !bytes");
}

} // namespace

} // namespace crypt_test
