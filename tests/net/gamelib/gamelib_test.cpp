/*
 * Checks login hashing, the login proof, password length, territory rules and the random pool
 * against values worked out here by hand. Sha1 and Utf16Le build the expected byte strings, and
 * Hash wraps the library's login hash so that both sides of a comparison are 20-byte vectors. The
 * first random pool test repeats one draw step by step with fixed clocks and a zero pool, which
 * makes the result predictable. Draws from the process pool have no fixed answer and are only
 * compared with each other.
 */
#include "base/crypt/crypt.h"
#include "net/gamelib/gmlogin.h"
#include "net/gamelib/gmrandom.h"
#include "net/gamelib/gmterritory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace gamelib_test {

namespace {

std::vector<u8> Sha1(const std::vector<u8> &data) {
    std::vector<u8> digest(20);
    CryptHash(CRYPT_ALG_SHA1, digest.data(), (u32)data.size(), data.data());
    return digest;
}

// Writes each unit low byte first and adds no terminator, so 'P' gives 50 00 and two strings join
// without a gap.
std::vector<u8> Utf16Le(const std::u16string &text) {
    std::vector<u8> bytes;
    for (char16_t ch : text) {
        bytes.push_back((u8)ch);
        bytes.push_back((u8)(ch >> 8));
    }
    return bytes;
}

std::vector<u8> Hash(const std::u16string &email, const std::u16string &password) {
    std::vector<u8> hash(20);
    GmLoginHash(email.c_str(), password.c_str(), hash.data());
    return hash;
}

TEST(GmLoginHash, PasswordThenLowerCaseEmail) {
    std::vector<u8> expected = Utf16Le(u"PassWord1");
    std::vector<u8> email = Utf16Le(u"mixed.case@example.com");
    expected.insert(expected.end(), email.begin(), email.end());
    EXPECT_EQ(Hash(u"Mixed.CASE@Example.com", u"PassWord1"), Sha1(expected));
    EXPECT_EQ(Hash(u"Mixed.CASE@Example.com", u"PassWord1"), Hash(u"mixed.case@example.com", u"PassWord1"));
    EXPECT_NE(Hash(u"a@b.c", u"PassWord1"), Hash(u"a@b.c", u"password1")) << "the password keeps its case";
    // Only A-Z are lowered.
    EXPECT_NE(Hash(u"\u00c9@b.c", u"x"), Hash(u"\u00e9@b.c", u"x"));
}

TEST(GmLoginHash, LongCredentialsAreCut) {
    std::u16string password(120, u'p'), email(80, u'e');
    // Both inputs run past their limits of 100 and 63 characters, so the hash covers 200 + 126 =
    // 326 bytes and ignores the rest.
    std::vector<u8> expected = Utf16Le(password.substr(0, 100));
    std::vector<u8> cut = Utf16Le(email.substr(0, 63));
    expected.insert(expected.end(), cut.begin(), cut.end());
    EXPECT_EQ(Hash(email, password), Sha1(expected));
    EXPECT_EQ(Hash(u"", u""), Sha1({}));
}

TEST(GmLoginProof, SaltChallengeAndHashLittleEndian) {
    u8 hash[20];
    for (u32 k = 0; k < 20; ++k) hash[k] = (u8)k;
    // Both numbers go in low byte first, 0x11223344 as 44 33 22 11, and the 20 hash bytes follow,
    // 28 bytes in all.
    std::vector<u8> data = {0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA};
    data.insert(data.end(), hash, hash + 20);
    u8 proof[20];
    GmLoginProof(0x11223344, 0xAABBCCDD, hash, proof);
    EXPECT_EQ(std::vector<u8>(proof, proof + 20), Sha1(data));
}

TEST(GmPassword, MoreThanSixCharacters) {
    EXPECT_FALSE(GmPasswordIsLongEnough(u""));
    EXPECT_FALSE(GmPasswordIsLongEnough(u"123456"));
    EXPECT_TRUE(GmPasswordIsLongEnough(u"1234567"));
}

TEST(GmTerritory, MatchRules) {
    struct Case {
        i32 a, b;
        bool match;
    };
    // The relation is wider than equality: -2 matches 0 and 4 but not 5, 6 or 7, and 0 matches 4
    // but not 7.
    const Case cases[] = {
        {3, 4, true},  {0, 4, true},   {5, 6, false},  {5, 5, true},   {6, 6, true},
        {4, 5, false}, {5, -2, false}, {6, -2, false}, {0, -2, true},  {4, -2, true},
        {7, 0, false}, {7, -2, false}, {0, 7, false},  {2, -3, false},
    };
    for (const Case &c : cases) EXPECT_EQ(GmTerritoriesMatch(c.a, c.b), c.match) << c.a << ", " << c.b;
}

TEST(GmTerritory, Languages) {
    u32 count = 0;
    const i32 *languages = GmTerritoryGetLanguages(2, &count);
    EXPECT_EQ(std::vector<i32>(languages, languages + count), (std::vector<i32>{0, 2, 3, 4, 5, 9, 10}));
    languages = GmTerritoryGetLanguages(0, &count);
    EXPECT_EQ(std::vector<i32>(languages, languages + count), std::vector<i32>{0});
    for (i32 language : {0, 2, 3, 4, 5, 9, 10}) EXPECT_EQ(GmTerritoryValidateLanguage(2, language), language);
    // A language missing from the territory's list comes back as 0.
    for (i32 language : {1, 6, 7, 8, 11}) EXPECT_EQ(GmTerritoryValidateLanguage(2, language), 0);
    EXPECT_EQ(GmTerritoryValidateLanguage(3, 2), 0);
}

// What one draw must do, written out apart from the implementation: a 4-byte buffer meets the 20 pool
// bytes in 20 mixing steps on the way in and on the way out.
TEST(RandomPool, FourByteDrawFromZeroPoolWithFixedClocks) {
    const RandomPoolClocks clocks{0x01020304, 0xA5A5A5A5, 17, 3};
    u8 buffer[4] = {0x10, 0x20, 0x30, 0x40};
    u32 pool[5] = {};
    u32 last = RandomPoolStep(pool, clocks, 4, buffer);

    u32 p[5] = {};
    // Each pool byte takes one buffer byte, the four repeating five times, so every word becomes
    // 0x40302010.
    for (u32 k = 0; k < 20; ++k) p[k / 4] ^= (u32)(0x10 * (k % 4 + 1)) << (8 * (k % 4));
    // The order counts, because p[0] is read between its two changes. Here it becomes 0x41322314,
    // and rotated by one bit (0x82644628) it turns p[1] into 0xC2546638; p[4] takes no clock at
    // all.
    p[0] ^= clocks.timeMs;
    p[1] ^= std::rotl(p[0], 1);
    p[2] ^= clocks.systemTimeLow;
    p[3] ^= std::rotl(p[0], 1);
    p[0] ^= clocks.ioCounter5;
    p[1] ^= std::rotl(p[0], 1);
    p[2] ^= clocks.ioCounter4;
    p[3] ^= std::rotl(p[0], 1);
    std::vector<u8> poolBytes(20);
    memcpy(poolBytes.data(), p, 20);
    std::vector<u8> d = Sha1(poolBytes);
    for (u32 j = 0; j < 4; ++j) {
        // Step k joins digest byte k to buffer byte k % 4, so byte 0 collects digest bytes 0, 4,
        // 8, 12 and 16.
        u8 expected = (u8)(0x10 * (j + 1)) ^ d[j] ^ d[j + 4] ^ d[j + 8] ^ d[j + 12] ^ d[j + 16];
        EXPECT_EQ(buffer[j], expected) << j;
    }
    u32 words[5];
    memcpy(words, d.data(), 20);
    // The digest is folded back into the mixed pool, while the return value is the bare last
    // digest word.
    for (u32 w = 0; w < 5; ++w) EXPECT_EQ(pool[w], p[w] ^ words[w]) << w;
    EXPECT_EQ(last, words[4]);
}

TEST(RandomPool, LongBuffersAndTheProcessPool) {
    // A 50-byte buffer runs 50 steps: every byte gets digest byte (j mod 20).
    const RandomPoolClocks clocks{1, 2, 3, 4};
    u32 pool[5] = {};
    std::vector<u8> buffer(50, 0), digestBuffer(20, 0);
    u32 again[5] = {};
    RandomPoolStep(pool, clocks, 50, buffer.data());
    // With a zero buffer the pool input is the same for both lengths up to the first 20 bytes only when
    // the buffer is zero, so the digests match.
    RandomPoolStep(again, clocks, 20, digestBuffer.data());
    for (u32 j = 0; j < 50; ++j) EXPECT_EQ(buffer[j], digestBuffer[j % 20]) << j;

    // Two draws from the process pool differ; the pool is seeded before its first draw.
    u8 a[20] = {}, b[20] = {};
    RandomPoolGet(20, a);
    RandomPoolGet(20, b);
    EXPECT_NE(memcmp(a, b, 20), 0);
    u8 seed[4] = {};
    RandomPoolSeed(seed);
}

} // namespace

} // namespace gamelib_test
