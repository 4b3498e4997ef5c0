/*
 * Checks an unsigned big-number class against tables of hexadecimal cases, and its modular power
 * also against libcrypto when the build has it. Operands go from text to little-endian bytes to
 * numbers; results come back as text, a step that also demands the normal form, with no zero word
 * at the top. The arithmetic tests repeat calls with the result stored over an input, so operands
 * are reloaded from the table before they are needed again.
 */
#include "base/crypt/bignum.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef TN_TEST_LIBCRYPTO
#include <openssl/bn.h>
#endif

namespace bignum_test {

namespace {

#include "tests/base/crypt/crypt_vectors.inc"

// Hexadecimal text (most significant digit first) to little-endian bytes.
std::vector<u8> HexToBytes(const char *hex) {
    std::vector<u8> bytes;
    // Digits are taken in pairs from the end, so an odd count leaves a single digit for the top
    // byte: "12345" gives 45, 23, 01.
    for (size_t i = strlen(hex); i > 0;) {
        size_t take = i >= 2 ? 2 : 1;
        i -= take;
        bytes.push_back((u8)std::stoul(std::string(hex + i, take), nullptr, 16));
    }
    return bytes;
}

CBigNum FromHex(const char *hex) {
    std::vector<u8> bytes = HexToBytes(hex);
    return CBigNum::CBigNumFromBytes((u32)bytes.size(), bytes.data());
}

u32 HexToU32(const char *hex) {
    // std::stoul throws on empty text, so "" has to be answered as 0 here.
    return *hex ? (u32)std::stoul(hex, nullptr, 16) : 0;
}

bool IsNormal(const CBigNum &n) {
    return !n.Count() || n[n.Count() - 1];
}

// The value as hexadecimal text, "" for zero; checks the normal form on the way.
std::string ToHex(const CBigNum &n) {
    EXPECT_TRUE(IsNormal(n));
    std::string text;
    char buf[9];
    for (u32 i = n.Count(); i-- > 0;) {
        // Only the top word prints without leading zeros. Lower words need all eight digits or the
        // value would change: words {0, 1} give "100000000", not "10".
        snprintf(buf, sizeof(buf), text.empty() ? "%X" : "%08X", n[i]);
        text += buf;
    }
    return text;
}

TEST(BigNum, BytesAndWords) {
    const u8 five[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    CBigNum n = CBigNum::CBigNumFromBytes(5, five);
    ASSERT_EQ(n.Count(), 2u);
    EXPECT_EQ(n[0], 0x04030201u);
    EXPECT_EQ(n[1], 0x05u);
    u32 bytes = 0;
    const u8 *data = (const u8 *)n.GetData(&bytes);
    // The size counts whole words, so the five bytes stored come back as eight, zero-filled above.
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(0, memcmp(data, "\x01\x02\x03\x04\x05\x00\x00\x00", 8));

    const u8 zeros[4] = {};
    CBigNum zero = CBigNum::CBigNumFromBytes(4, zeros);
    EXPECT_EQ(zero.Count(), 0u);
    zero.GetData(&bytes);
    EXPECT_EQ(bytes, 0u);

    // High zero bytes are trimmed; 0 bytes with no data are zero.
    const u8 padded[9] = {0xAA, 0, 0, 0, 0, 0, 0, 0, 0};
    n.SetBytes(9, padded);
    EXPECT_EQ(ToHex(n), "AA");
    n.SetBytes(0, nullptr);
    EXPECT_TRUE(n.IsZero());

    EXPECT_EQ(CBigNum::CBigNumFromUint(0).Count(), 0u);
    EXPECT_EQ(ToHex(CBigNum::CBigNumFromUint(0xDEADBEEF)), "DEADBEEF");
}

TEST(BigNum, Compare) {
    struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"", "", 0},
        {"", "1", -1},
        {"1", "", 1},
        {"100000000", "FFFFFFFF", 1},
        {"FFFFFFFF00000000", "FFFFFFFF00000001", -1},
        {"123456789ABCDEF0", "123456789ABCDEF0", 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(FromHex(c.a).Compare(FromHex(c.b)), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(BigNum, MultiplyAndSquare) {
    for (auto &c : kMultiplyCases) {
        CBigNum a = FromHex(c[0]), b = FromHex(c[1]), r;
        r.Multiply(a, b);
        EXPECT_EQ(ToHex(r), c[2]);
        r.Multiply(b, a);
        EXPECT_EQ(ToHex(r), c[2]);
        // The result may be an input.
        a.Multiply(a, b);
        EXPECT_EQ(ToHex(a), c[2]);

        CBigNum s, ab;
        b = FromHex(c[1]);
        s.Square(b);
        // Multiply has just been checked against the table, so it can supply the expected square.
        ab.Multiply(b, b);
        EXPECT_EQ(ToHex(s), ToHex(ab));
        b.Square(b);
        EXPECT_EQ(ToHex(b), ToHex(ab));
    }
    // r starts at 5 so that a product with zero that left it untouched would be noticed.
    CBigNum zero, x = FromHex("123456789"), r = FromHex("5");
    r.Multiply(x, zero);
    EXPECT_TRUE(r.IsZero());
    r.Square(zero);
    EXPECT_TRUE(r.IsZero());
}

TEST(BigNum, Shifts) {
    for (auto &c : kShiftCases) {
        CBigNum a = FromHex(c[0]), r;
        u32 bits = HexToU32(c[1]);
        r.ShiftLeft(a, bits);
        EXPECT_EQ(ToHex(r), c[2]);
        r.ShiftRight(a, bits);
        EXPECT_EQ(ToHex(r), c[3]);
        a.ShiftLeft(a, bits);
        EXPECT_EQ(ToHex(a), c[2]);
        a = FromHex(c[0]);
        a.ShiftRight(a, bits);
        EXPECT_EQ(ToHex(a), c[3]);
    }
}

TEST(BigNum, SetBitRange) {
    for (auto &c : kBitRangeCases) {
        CBigNum r = FromHex("FFFFFFFFFFFFFFFFFFFF");
        r.SetBitRange(HexToU32(c[0]), HexToU32(c[1]));
        EXPECT_EQ(ToHex(r), c[2]) << "first " << c[0] << " count " << c[1];
    }
}

TEST(BigNum, DivideWithRemainder) {
    for (auto &c : kDivideCases) {
        CBigNum a = FromHex(c[0]), b = FromHex(c[1]), q, r;
        // The remainder output comes before the quotient, the reverse of the table, which has the
        // quotient in column 2 and the remainder in column 3.
        CBigNum::Divide(a, b, &r, &q);
        EXPECT_EQ(ToHex(q), c[2]) << c[0] << " / " << c[1];
        EXPECT_EQ(ToHex(r), c[3]) << c[0] << " / " << c[1];

        // Either output may be left out, or be an input.
        CBigNum only;
        CBigNum::Divide(a, b, nullptr, &only);
        EXPECT_EQ(ToHex(only), c[2]);
        CBigNum::Divide(a, b, &only, nullptr);
        EXPECT_EQ(ToHex(only), c[3]);
        // Both inputs are overwritten here, a by the remainder and b by the quotient, hence the
        // reload below.
        CBigNum::Divide(a, b, &a, &b);
        EXPECT_EQ(ToHex(a), c[3]);
        EXPECT_EQ(ToHex(b), c[2]);

        // Mod takes a divisor with its top bit set: scale both, the remainder scales alike.
        a = FromHex(c[0]);
        b = FromHex(c[1]);
        // The number of leading zeros in the top word is the shift that moves its highest set bit
        // to bit 31. A divisor of 3 gives 30, and 7 mod 3 = 1 becomes 7·2^30 mod 3·2^30 = 2^30.
        // The top word must not be zero, as __builtin_clz is undefined there.
        u32 s = (u32)__builtin_clz(b[b.Count() - 1]);
        CBigNum as, bs, m, expected;
        as.ShiftLeft(a, s);
        bs.ShiftLeft(b, s);
        m.Mod(as, bs);
        expected.ShiftLeft(FromHex(c[3]), s);
        EXPECT_EQ(ToHex(m), ToHex(expected));
        as.Mod(as, bs);
        EXPECT_EQ(ToHex(as), ToHex(expected));
    }
}

TEST(BigNum, PowMod) {
    for (auto &c : kPowModCases) {
        CBigNum base = FromHex(c[0]), e = FromHex(c[1]), m = FromHex(c[2]), r;
        r.PowMod(base, e, m);
        EXPECT_EQ(ToHex(r), c[3]) << "base " << c[0] << " exponent " << c[1];
        // The result may be any of the inputs.
        base.PowMod(base, e, m);
        EXPECT_EQ(ToHex(base), c[3]);
        // Each call in place destroys one operand, which is reloaded before the next call; m goes
        // last and needs no reload.
        base = FromHex(c[0]);
        e.PowMod(base, e, m);
        EXPECT_EQ(ToHex(e), c[3]);
        e = FromHex(c[1]);
        m.PowMod(base, e, m);
        EXPECT_EQ(ToHex(m), c[3]);
    }
}

TEST(BigNum, PowModEdges) {
    CBigNum zero, one = CBigNum::CBigNumFromUint(1), seven = CBigNum::CBigNumFromUint(7), r;
    CBigNum m = FromHex("F123456789ABCDEF0123");
    r.PowMod(seven, zero, m);
    EXPECT_EQ(ToHex(r), "1");
    r.PowMod(zero, seven, m);
    EXPECT_TRUE(r.IsZero());
    // An exponent of zero gives 1 even when the base is zero.
    r.PowMod(zero, zero, m);
    EXPECT_EQ(ToHex(r), "1");
    // Everything is 0 modulo 1.
    r.PowMod(seven, zero, one);
    EXPECT_TRUE(r.IsZero());
}

// Random operands for a modular power: a modulus of 1 to 2100 bits (mostly up to 1100, to keep the run
// short), odd three times in four, so that both roads (Montgomery and division) are taken; bases
// below and above the modulus; exponents of any size from 0 bits.
struct PowModCase {
    std::vector<u8> base, exponent, modulus; // little-endian
};

// The size is rounded up to bytes and the excess bits are masked off: 13 bits give two bytes, the
// upper one masked with 0x1F. The highest bit may come out zero, so bits is an upper limit. For 0
// bits the vector is empty, and the mask is skipped because back() would have no element.
std::vector<u8> RandomNumberBytes(std::mt19937_64 &random, u32 bits) {
    std::vector<u8> bytes((bits + 7) / 8);
    for (u8 &b : bytes) b = (u8)random();
    if (bits % 8) bytes.back() &= (u8)((1u << (bits % 8)) - 1);
    return bytes;
}

PowModCase RandomPowModCase(std::mt19937_64 &random, int index) {
    // Every twentieth case draws 1500 to 2100 bits, the others 1 to 1100.
    u32 modulusBits = index % 20 == 0 ? 1500 + (u32)(random() % 601) : 1 + (u32)(random() % 1100);
    PowModCase c;
    c.modulus = RandomNumberBytes(random, modulusBits);
    // The top bit set, so that the size is what was drawn; odd or even as chosen.
    c.modulus.back() |= (u8)(1u << ((modulusBits - 1) % 8));
    if (random() % 4) {
        c.modulus[0] |= 1;
    } else if (modulusBits > 1) {
        // A modulus of one bit keeps its value 1, since clearing bit 0 would turn it into zero.
        c.modulus[0] &= 0xFE;
    }
    switch (random() % 8) {
    case 0: c.base = {}; break;        // zero
    case 1: c.base = c.modulus; break; // a multiple of the modulus
    case 2: c.base = RandomNumberBytes(random, modulusBits + 1 + (u32)(random() % 200)); break;
    default: c.base = RandomNumberBytes(random, 1 + (u32)(random() % modulusBits)); break;
    }
    // One case in sixteen gets an exponent of 0 to 2 bits, sizes the wide draw would rarely or
    // never give; the rest have 1 to modulusBits + 64 bits.
    u32 exponentBits = random() % 16 == 0 ? (u32)(random() % 3) : 1 + (u32)(random() % (modulusBits + 64));
    c.exponent = RandomNumberBytes(random, exponentBits);
    return c;
}

TEST(BigNum, PowModAgreesWithLibcryptoOnRandomOperands) {
#ifndef TN_TEST_LIBCRYPTO
    GTEST_SKIP() << "libcrypto was not found at build time (libssl-dev): nothing to compare with";
#else
    // The fixed seed repeats the same operands on each run, so a reported case number can be found
    // again as long as the order of the draws is kept.
    std::mt19937_64 random(1134);
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *expected = BN_new();
    auto toBn = [](const std::vector<u8> &bytes) {
        // With a null last argument BN_lebin2bn allocates a new number, which the loop has to
        // free.
        return BN_lebin2bn(bytes.data(), (int)bytes.size(), nullptr);
    };
    auto toNum = [](const std::vector<u8> &bytes) {
        return CBigNum::CBigNumFromBytes((u32)bytes.size(), bytes.empty() ? nullptr : bytes.data());
    };
    for (int i = 0; i < 1000; ++i) {
        PowModCase c = RandomPowModCase(random, i);
        BIGNUM *base = toBn(c.base), *exponent = toBn(c.exponent), *modulus = toBn(c.modulus);
        ASSERT_TRUE(BN_mod_exp(expected, base, exponent, modulus, ctx));
        CBigNum result;
        result.PowMod(toNum(c.base), toNum(c.exponent), toNum(c.modulus));
        ASSERT_TRUE(IsNormal(result));
        u32 bytes;
        const u8 *ours = (const u8 *)result.GetData(&bytes);
        // GetData counts whole words, so libcrypto's result is zero-padded to that length before
        // comparing: a five-byte value is compared as eight bytes. The size check comes first
        // because BN_bn2lebinpad fails when the value does not fit.
        std::vector<u8> theirs(bytes);
        ASSERT_LE(BN_num_bytes(expected), (int)bytes) << "case " << i;
        BN_bn2lebinpad(expected, theirs.data(), (int)bytes);
        ASSERT_TRUE(std::vector<u8>(ours, ours + bytes) == theirs)
            << "case " << i << ": modulus of " << BN_num_bits(modulus) << " bits, exponent of "
            << BN_num_bits(exponent) << " bits";
        BN_free(base);
        BN_free(exponent);
        BN_free(modulus);
    }
    BN_free(expected);
    BN_CTX_free(ctx);
#endif
}

TEST(BigNum, SetRandom) {
    for (auto &c : kRandomCases) {
        u32 bits = HexToU32(c[0]);
        std::vector<u8> seedBytes = HexToBytes(c[1]);
        // The text may have fewer digits than the seed has words for; zero bytes fill it up to
        // whole words.
        seedBytes.resize(4 * HexToU32(c[2]));
        CBigNum seed = CBigNum::CBigNumFromBytes((u32)seedBytes.size(), seedBytes.data());
        ASSERT_EQ(seed.Count(), HexToU32(c[2])) << "seed words must be non-zero at the top for this table";

        CBigNum r;
        r.SetRandom(bits, &seed);
        EXPECT_EQ(ToHex(r), c[3]) << "bits " << bits;
        EXPECT_LE(r.Count(), (bits + 31) / 32);
        // The seed is deliberately not reloaded: column 4 is the draw that follows column 3, and
        // columns 5 and 6 give the seed's word count and value after both.
        r.SetRandom(bits, &seed);
        EXPECT_EQ(ToHex(r), c[4]) << "bits " << bits;

        ASSERT_EQ(seed.Count(), HexToU32(c[5]));
        u32 bytes;
        auto words = (const u32 *)seed.GetData(&bytes);
        std::vector<u8> expected = HexToBytes(c[6]);
        expected.resize(bytes);
        EXPECT_EQ(0, memcmp(words, expected.data(), bytes));
    }
}

TEST(BigNum, SetRandomBounds) {
    CBigNum seed = CBigNum::CBigNumFromUint(12345), r;
    for (int k = 0; k < 64; ++k) {
        r.SetRandom(33, &seed);
        ASSERT_LE(r.Count(), 2u);
        // A draw whose bit 32 is zero is trimmed to one word or none, so r[1] may be read only
        // when two words exist. With 33 bits, word 1 can hold just 0 or 1.
        if (r.Count() == 2) {
            EXPECT_LT(r[1], 2u);
        }
    }
    r.SetRandom(0, &seed);
    EXPECT_TRUE(r.IsZero());
}

TEST(BigNum, LentWordsGrowOntoTheHeap) {
    // Declared outside the block so that the array outlives the numbers that borrow it.
    u32 words[2];
    {
        CBigNum n(words, 2);
        n.SetUint(0x11111111);
        // The carry out of word 0 fills the second lent word, so the number now uses all the room
        // it was lent.
        n.ShiftLeft(n, 4);
        EXPECT_EQ(ToHex(n), "111111110");
        // Three words do not fit the two lent ones: the number moves to the heap, keeping its value.
        CBigNum big = FromHex("123456789ABCDEF0FEDCBA987654321");
        n.Multiply(n, big);
        EXPECT_EQ(ToHex(n), "136B06E6F8091A1A04663FA1907F6E5D5FA6310");
        // A move out of lent words copies them; the lent words stay the caller's.
        CBigNum m(words, 2);
        // n has already left these words for the heap, so m can borrow them while n is still
        // alive.
        m.SetUint(42);
        CBigNum moved(std::move(m));
        EXPECT_EQ(ToHex(moved), "2A");
    }
    TBigNumTemp<4> t;
    t.Copy(FromHex("1234567812345678123456781234567812345678"));
    EXPECT_EQ(ToHex(t), "1234567812345678123456781234567812345678");
}

TEST(BigNumDeathTest, MisuseIsFatal) {
    CBigNum a = FromHex("123456789"), zero, r;
    TestExpectAssertion([&] { CBigNum::Divide(a, zero, &r, nullptr); }, "b.Count() && b[b.Count() - 1]");
    // The highest set bit of 3 is at position 1, not 31, so Mod refuses it; DivideWithRemainder
    // shows the scaling a caller must do first.
    TestExpectAssertion([&] { r.Mod(a, CBigNum::CBigNumFromUint(3)); },
                        "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    // An output may be an input, but one object cannot receive both the remainder and the
    // quotient.
    TestExpectAssertion([&] { CBigNum::Divide(a, a, &r, &r); }, "instance != remainder");
    TestExpectAssertion([&] { r.SetRandom(32, &r); }, "seed != this");
    // Shift counts stop at 31, one less than the bits in a word.
    TestExpectAssertion([&] { r.ShiftLeft(a, 32); }, "b < 8 * sizeof(Val)");
}

} // namespace

} // namespace bignum_test
