#include "base/crypt/cryptsign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef TN_TEST_LIBCRYPTO
#include <openssl/evp.h>
#include <openssl/sha.h>
#endif

namespace {

std::vector<u8> FromHex(const char *hex) {
    std::vector<u8> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back((u8)std::stoul(std::string(hex + i, 2), nullptr, 16));
    return out;
}

std::vector<u8> Message(size_t bytes, u32 seed) {
    std::vector<u8> m(bytes);
    for (size_t i = 0; i < bytes; ++i) m[i] = (u8)((i * 131 + seed * 7919) >> 3);
    return m;
}

// The published example of the signature scheme: an empty message and its signature.
TEST(CryptEd25519, TheSchemesPublishedExampleVerifies) {
    std::vector<u8> key = FromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    std::vector<u8> sig =
        FromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e"
                "39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(CryptEd25519Verify(key.data(), sig.data(), 0, ""));
    sig[63] ^= 0x01;
    EXPECT_FALSE(CryptEd25519Verify(key.data(), sig.data(), 0, ""));
}

// Bad encodings are refused before any arithmetic: a key that is no point, S at or above the order.
TEST(CryptEd25519, NonPointsAndOversizedScalarsAreRefused) {
    std::vector<u8> key = FromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    std::vector<u8> sig =
        FromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e"
                "39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    // S + L is the same scalar mod L: the malleated copy must not pass.
    std::vector<u8> order = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    std::vector<u8> malleated = sig;
    u32 carry = 0;
    for (u32 i = 0; i < 32; ++i) {
        carry += malleated[32 + i] + order[i];
        malleated[32 + i] = (u8)carry;
        carry >>= 8;
    }
    EXPECT_FALSE(CryptEd25519Verify(key.data(), malleated.data(), 0, ""));
    // y = 2 has no x on the curve.
    std::vector<u8> notAPoint(32, 0);
    notAPoint[0] = 2;
    EXPECT_FALSE(CryptEd25519Verify(notAPoint.data(), sig.data(), 0, ""));
}

#ifdef TN_TEST_LIBCRYPTO
// Every length around SHA-512's block and padding edges, fed in uneven pieces, against libcrypto.
TEST(CryptSha512, AgreesWithLibcryptoAcrossBlockEdges) {
    for (size_t bytes : {0u, 1u, 111u, 112u, 113u, 127u, 128u, 129u, 239u, 240u, 1000u, 70000u}) {
        std::vector<u8> m = Message(bytes, (u32)bytes);
        u8 want[64], got[64];
        SHA512(m.data(), m.size(), want);
        CryptSha512State state;
        CryptSha512Init(&state);
        size_t at = 0;
        for (size_t piece = 1; at < bytes; piece = piece * 3 + 1) {
            size_t take = std::min(piece, bytes - at);
            CryptSha512Update(&state, take, m.data() + at);
            at += take;
        }
        CryptSha512Final(&state, got);
        EXPECT_EQ(memcmp(want, got, 64), 0) << bytes << " bytes";
    }
}

// Signatures made by libcrypto from several keys verify; any changed bit of message, R, S or key fails.
TEST(CryptEd25519, LibcryptoSignaturesVerifyAndAnyChangedBitFails) {
    for (u32 seed = 1; seed <= 6; ++seed) {
        u8 secret[32];
        for (u32 i = 0; i < 32; ++i) secret[i] = (u8)(seed * 37 + i * 11);
        EVP_PKEY *pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret, 32);
        ASSERT_NE(pkey, nullptr);
        u8 pub[32];
        size_t pubBytes = sizeof(pub);
        ASSERT_EQ(EVP_PKEY_get_raw_public_key(pkey, pub, &pubBytes), 1);
        std::vector<u8> m = Message(seed * seed * 97, seed);
        u8 sig[64];
        size_t sigBytes = sizeof(sig);
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey), 1);
        ASSERT_EQ(EVP_DigestSign(ctx, sig, &sigBytes, m.data(), m.size()), 1);
        EVP_MD_CTX_free(ctx);
        EVP_PKEY_free(pkey);
        EXPECT_TRUE(CryptEd25519Verify(pub, sig, m.size(), m.data())) << "seed " << seed;
        struct Flip {
            u8 *bytes;
            size_t at;
        };
        for (Flip flip : {Flip{sig, 0}, Flip{sig, 31}, Flip{sig, 32}, Flip{sig, 40}, Flip{pub, 5},
                          Flip{m.data(), m.size() / 2}}) {
            flip.bytes[flip.at] ^= 0x10;
            EXPECT_FALSE(CryptEd25519Verify(pub, sig, m.size(), m.data()))
                << "seed " << seed << " at " << flip.at;
            flip.bytes[flip.at] ^= 0x10;
        }
    }
}
#endif

} // namespace
