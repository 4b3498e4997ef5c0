/*
 * Checks Ed25519 signatures, and computes the SHA-512 digests this needs, which can also be used
 * alone through Init, Update and Final. The code is built in layers: field arithmetic mod p, then
 * curve points on top of it, then scalar arithmetic mod the group order. Verification refuses an
 * out-of-range scalar or a key that is no curve point, hashes the signature's first half, the key
 * and the message into a second scalar, and compares one combined point with the signature. The
 * curve constants are computed on first use and then shared read-only.
 */
#include "base/crypt/cryptsign.h"

#include <cstring>

namespace {

// SHA-512: the fractional parts of the cube roots of the first 80 primes, and of the square roots of the
// first 8 as the initial state.
constexpr u64 SHA512_K[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull};
constexpr u64 SHA512_H0[8] = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull,
                              0xa54ff53a5f1d36f1ull, 0x510e527fade682d1ull, 0x9b05688c2b3e6c1full,
                              0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

// n must be 1 to 63: with 0 the left shift would be by 64, which is undefined.
u64 Rotr(u64 x, u32 n) {
    return (x >> n) | (x << (64 - n));
}

u64 LoadBig64(const u8 *p) {
    u64 v = 0;
    for (u32 i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void StoreBig64(u8 *p, u64 v) {
    for (u32 i = 0; i < 8; ++i) p[i] = (u8)(v >> (56 - 8 * i));
}

// Mixes one 128-byte block into h: the 16 big-endian words are expanded to 80, one for each round.
void Sha512Block(u64 h[8], const u8 *block) {
    u64 w[80];
    for (u32 i = 0; i < 16; ++i) w[i] = LoadBig64(block + 8 * i);
    for (u32 i = 16; i < 80; ++i) {
        u64 s0 = Rotr(w[i - 15], 1) ^ Rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
        u64 s1 = Rotr(w[i - 2], 19) ^ Rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    u64 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (u32 i = 0; i < 80; ++i) {
        u64 t1 = hh + (Rotr(e, 14) ^ Rotr(e, 18) ^ Rotr(e, 41)) + ((e & f) ^ (~e & g)) + SHA512_K[i] + w[i];
        u64 t2 = (Rotr(a, 28) ^ Rotr(a, 34) ^ Rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable is copied on before it is overwritten, and e takes the
        // old d before d changes.
        hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

// Field elements mod p = 2^255 - 19: 16 limbs of 16 bits, signed and loose between carries.
using Fe = i64[16];

void FeSet(Fe o, const Fe a) {
    memcpy(o, a, sizeof(Fe));
}

// v may be negative, as limbs are signed; the curve setup passes -121665.
void FeSmall(Fe o, i64 v) {
    memset(o, 0, sizeof(Fe));
    o[0] = v;
}

// One carry pass; the carry out of the top limb wraps around times 38 (2^256 = 38 mod p).
void FeCarry(Fe o) {
    for (u32 i = 0; i < 16; ++i) {
        // The shift rounds down, so a negative limb borrows from the next: -1 gives c = -1 and
        // leaves 65535.
        i64 c = o[i] >> 16;
        o[i] -= c * 65536;
        if (i < 15)
            o[i + 1] += c;
        else
            o[0] += 38 * c;
    }
}

// Neither sums nor differences are carried. Limbs of about 17 bits still leave FeMul far from
// overflow, since its column sums then stay below 2^44.
void FeAdd(Fe o, const Fe a, const Fe b) {
    for (u32 i = 0; i < 16; ++i) o[i] = a[i] + b[i];
}

void FeSub(Fe o, const Fe a, const Fe b) {
    for (u32 i = 0; i < 16; ++i) o[i] = a[i] - b[i];
}

void FeMul(Fe o, const Fe a, const Fe b) {
    // The product is gathered apart from the inputs, so o may be a or b, as many callers rely on.
    i64 t[31] = {};
    for (u32 i = 0; i < 16; ++i)
        for (u32 j = 0; j < 16; ++j) t[i + j] += a[i] * b[j];
    // Limb i + 16 weighs 2^256 times limb i, so it folds down times 38. Column 15 has no partner,
    // because the highest column is 30.
    for (u32 i = 0; i < 15; ++i) t[i] += 38 * t[i + 16];
    memcpy(o, t, sizeof(Fe));
    FeCarry(o);
    // The first pass can wrap a large carry into limb 0; the second spreads it on.
    FeCarry(o);
}

// o = a^e, e a 256-bit little-endian exponent.
void FePow(Fe o, const Fe a, const u8 e[32]) {
    // The result builds up in c, so o may be a. Bits are taken from the top: for exponent 5,
    // binary 101, c goes from 1 to a, a^2, a^4 and a^5, while leading zero bits just square 1.
    Fe c;
    FeSmall(c, 1);
    for (i32 bit = 255; bit >= 0; --bit) {
        FeMul(c, c, c);
        if ((e[bit / 8] >> (bit % 8)) & 1) FeMul(c, c, a);
    }
    FeSet(o, c);
}

// The canonical 32-byte little-endian form.
void FePack(u8 out[32], const Fe n) {
    Fe t, m;
    FeSet(t, n);
    FeCarry(t);
    FeCarry(t);
    FeCarry(t);
    // After the carries the value is below 2^256 = 2p + 38, so p may have to be taken off twice.
    for (u32 pass = 0; pass < 2; ++pass) {
        // m = t - p; keep it when it did not borrow.
        m[0] = t[0] - 0xffed;
        for (u32 i = 1; i < 15; ++i) {
            // A limb that went negative has bit 16 set, which is the borrow from the next one;
            // masking then brings it back to 16 bits.
            m[i] = t[i] - 0xffff - ((m[i - 1] >> 16) & 1);
            m[i - 1] &= 0xffff;
        }
        m[15] = t[15] - 0x7fff - ((m[14] >> 16) & 1);
        bool borrow = (m[15] >> 16) & 1;
        m[14] &= 0xffff;
        if (!borrow) FeSet(t, m);
    }
    for (u32 i = 0; i < 16; ++i) {
        out[2 * i] = (u8)(t[i] & 0xff);
        out[2 * i + 1] = (u8)(t[i] >> 8);
    }
}

void FeUnpack(Fe o, const u8 n[32]) {
    for (u32 i = 0; i < 16; ++i) o[i] = n[2 * i] + ((i64)n[2 * i + 1] << 8);
    // The top bit of an encoding is the sign of x and no part of y.
    o[15] &= 0x7fff;
}

// One element has many loose limb forms, so the comparison is made on the canonical bytes.
bool FeEqual(const Fe a, const Fe b) {
    u8 x[32], y[32];
    FePack(x, a);
    FePack(y, b);
    return memcmp(x, y, 32) == 0;
}

// As p is odd, a nonzero x and its negative p - x differ in parity, so this bit tells the two
// roots apart.
u32 FeParity(const Fe a) {
    u8 x[32];
    FePack(x, a);
    return x[0] & 1;
}

// By Fermat's little theorem a^(p - 2) is the inverse of a nonzero a; 0 gives 0.
void FeInvert(Fe o, const Fe a) {
    // p - 2 = 2^255 - 21
    u8 e[32];
    memset(e, 0xff, sizeof(e));
    e[0] = 0xeb;
    e[31] = 0x7f;
    FePow(o, a, e);
}

// Extended coordinates (X, Y, Z, T) with x = X/Z, y = Y/Z, xy = T/Z.
struct Point {
    Fe v[4];
};

// d belongs to the curve equation -x^2 + y^2 = 1 + d x^2 y^2, d2 is its double for PointAdd, and
// sqrtMinus1 corrects the root in Decompress.
struct Curve {
    Fe d, d2, sqrtMinus1;
    Point base;
};

bool Decompress(Point *r, const u8 p[32], const Curve &c, bool negate);

const Curve &TheCurve() {
    // A local static is initialised once, even when several threads arrive together.
    static const Curve curve = [] {
        Curve c;
        Fe num, den;
        FeSmall(num, -121665);
        FeSmall(den, 121666);
        FeInvert(den, den);
        FeMul(c.d, num, den);
        FeAdd(c.d2, c.d, c.d);
        // 2 is no square mod p, so 2^((p - 1) / 4) squares to -1; (p - 1) / 4 = 2^253 - 5.
        u8 e[32];
        memset(e, 0xff, sizeof(e));
        e[0] = 0xfb;
        e[31] = 0x1f;
        Fe two;
        FeSmall(two, 2);
        FePow(c.sqrtMinus1, two, e);
        // The base point: y = 4/5, x even.
        Fe y;
        FeSmall(num, 4);
        FeSmall(den, 5);
        FeInvert(den, den);
        FeMul(y, num, den);
        u8 packed[32];
        FePack(packed, y);
        // Decompress reads d and sqrtMinus1 from the unfinished curve, so both must be set by now.
        // The packed y is below 2^255, which leaves the sign bit clear and selects the even x.
        Decompress(&c.base, packed, c, false);
        return c;
    }();
    return curve;
}

// The point of an encoding (y with the sign of x in the top bit), negated when asked; false when the
// encoding is no point of the curve.
bool Decompress(Point *r, const u8 p[32], const Curve &c, bool negate) {
    Fe *v = r->v;
    Fe one, u, w, t, chk;
    FeSmall(one, 1);
    FeSmall(v[2], 1);
    FeUnpack(v[1], p);
    // x^2 = u / w with u = y^2 - 1, w = d y^2 + 1; x = u w^3 (u w^7)^((p - 5) / 8).
    FeMul(u, v[1], v[1]);
    FeMul(w, u, c.d);
    FeSub(u, u, one);
    FeAdd(w, w, one);
    Fe w2, w4, w6;
    FeMul(w2, w, w);
    FeMul(w4, w2, w2);
    FeMul(w6, w4, w2);
    FeMul(t, w6, u);
    FeMul(t, t, w);
    // (p - 5) / 8 = 2^252 - 3
    u8 e[32];
    memset(e, 0xff, sizeof(e));
    e[0] = 0xfd;
    e[31] = 0x0f;
    FePow(t, t, e);
    FeMul(t, t, u);
    FeMul(t, t, w);
    FeMul(t, t, w);
    FeMul(v[0], t, w);
    FeMul(chk, v[0], v[0]);
    FeMul(chk, chk, w);
    // The candidate satisfies w x^2 = u or, off by a factor of -1, w x^2 = -u; multiplying x by
    // the root of -1 mends the second case. If the check after it still fails, u / w has no square
    // root.
    if (!FeEqual(chk, u)) FeMul(v[0], v[0], c.sqrtMinus1);
    FeMul(chk, v[0], v[0]);
    FeMul(chk, chk, w);
    if (!FeEqual(chk, u)) return false;
    Fe zero;
    FeSmall(zero, 0);
    // An x of 0 with the sign bit set has no point.
    u8 x[32];
    FePack(x, v[0]);
    bool xZero = true;
    for (u8 b : x) xZero = xZero && b == 0;
    if (xZero && (p[31] >> 7)) return false;
    // The negative of (x, y) is (-x, y), so negating just asks for the other parity.
    u32 wantParity = (p[31] >> 7) ^ (negate ? 1u : 0u);
    if (FeParity(v[0]) != wantParity) FeSub(v[0], zero, v[0]);
    // Z is 1 here, so T is simply the product of x and y.
    FeMul(v[3], v[0], v[1]);
    return true;
}

// Adds q to p without any division. The formula also holds for equal points and for the neutral
// one, so PointMul can double with it and start from neutral.
void PointAdd(Point *p, const Point &q, const Curve &c) {
    Fe a, b, cc, d, t, e, f, g, h;
    FeSub(a, p->v[1], p->v[0]);
    FeSub(t, q.v[1], q.v[0]);
    FeMul(a, a, t);
    FeAdd(b, p->v[0], p->v[1]);
    FeAdd(t, q.v[0], q.v[1]);
    FeMul(b, b, t);
    FeMul(cc, p->v[3], q.v[3]);
    FeMul(cc, cc, c.d2);
    FeMul(d, p->v[2], q.v[2]);
    FeAdd(d, d, d);
    FeSub(e, b, a);
    FeSub(f, d, cc);
    FeAdd(g, d, cc);
    FeAdd(h, b, a);
    FeMul(p->v[0], e, f);
    FeMul(p->v[1], h, g);
    FeMul(p->v[2], g, f);
    FeMul(p->v[3], e, h);
}

// s q, s a 256-bit little-endian scalar (double and add; the inputs are public).
void PointMul(Point *r, const Point &q, const u8 s[32], const Curve &c) {
    Point acc;
    // (0, 1, 1, 0) is the neutral point, x = 0 and y = 1.
    FeSmall(acc.v[0], 0);
    FeSmall(acc.v[1], 1);
    FeSmall(acc.v[2], 1);
    FeSmall(acc.v[3], 0);
    for (i32 bit = 255; bit >= 0; --bit) {
        Point twice = acc;
        PointAdd(&acc, twice, c);
        if ((s[bit / 8] >> (bit % 8)) & 1) PointAdd(&acc, q, c);
    }
    *r = acc;
}

void PointPack(u8 out[32], const Point &p) {
    Fe zi, x, y;
    // Many coordinate sets stand for one point; dividing by Z gives the single x and y that can be
    // compared as bytes.
    FeInvert(zi, p.v[2]);
    FeMul(x, p.v[0], zi);
    FeMul(y, p.v[1], zi);
    FePack(out, y);
    out[31] ^= (u8)(FeParity(x) << 7);
}

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr i64 ORDER[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                           0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// r = x mod L for a 512-bit x given as 64 signed byte-sized limbs.
void ReduceModOrder(u8 r[32], i64 x[64]) {
    for (i32 i = 63; i >= 32; --i) {
        i64 carry = 0;
        i32 j = i - 32;
        for (; j < i - 12; ++j) {
            // 16 L is 2^256 plus a smaller part, so taking x[i] * 16 L off at the right place
            // cancels limb i and leaves only that part to subtract lower down.
            x[j] += carry - 16 * x[i] * ORDER[j - (i - 32)];
            // Adding 128 rounds to nearest, which keeps the limbs between -128 and 127.
            carry = (x[j] + 128) >> 8;
            x[j] -= carry * 256;
        }
        x[j] += carry;
        x[i] = 0;
    }
    i64 carry = 0;
    for (u32 j = 0; j < 32; ++j) {
        // x[31] >> 4 counts the multiples of 2^252, so about that many L are taken off. x[31]
        // itself changes only in the last turn, after it has been read.
        x[j] += carry - (x[31] >> 4) * ORDER[j];
        carry = x[j] >> 8;
        x[j] &= 255;
    }
    // A carry of -1 means one L too many was taken off, and this puts it back.
    for (u32 j = 0; j < 32; ++j) x[j] -= carry * ORDER[j];
    for (u32 i = 0; i < 32; ++i) {
        if (i < 31) x[i + 1] += x[i] >> 8;
        r[i] = (u8)(x[i] & 255);
    }
}

// Compares from the most significant byte down; a value equal to L is refused too. Without this
// bound, S and S + L would act as the same scalar and one signature would have two forms.
bool BelowOrder(const u8 s[32]) {
    for (i32 i = 31; i >= 0; --i) {
        if (s[i] != ORDER[i]) return s[i] < ORDER[i];
    }
    return false;
}

} // namespace

void CryptSha512Init(CryptSha512State *state) {
    state->byteCount = 0;
    memcpy(state->h, SHA512_H0, sizeof(state->h));
}

void CryptSha512Update(CryptSha512State *state, u64 bytes, const void *data) {
    const u8 *p = (const u8 *)data;
    u32 used = (u32)(state->byteCount % 128);
    state->byteCount += bytes;
    if (used) {
        u64 take = bytes < 128 - used ? bytes : 128 - used;
        memcpy(state->block + used, p, (size_t)take);
        p += take, bytes -= take, used += (u32)take;
        if (used < 128) return;
        Sha512Block(state->h, state->block);
    }
    for (; bytes >= 128; p += 128, bytes -= 128) Sha512Block(state->h, p);
    if (bytes) memcpy(state->block, p, (size_t)bytes);
}

void CryptSha512Final(CryptSha512State *state, void *digest) {
    u64 bits = state->byteCount * 8;
    u32 used = (u32)(state->byteCount % 128);
    state->block[used++] = 0x80;
    // The length field takes the last 16 bytes, so 111 held bytes still fit with the 0x80 byte,
    // while 112 need another block.
    if (used > 112) {
        memset(state->block + used, 0, 128 - used);
        Sha512Block(state->h, state->block);
        used = 0;
    }
    memset(state->block + used, 0, 120 - used);
    // The length is a 128-bit big-endian bit count; its top half is 0 for any message we can hold.
    StoreBig64(state->block + 120, bits);
    Sha512Block(state->h, state->block);
    for (u32 i = 0; i < 8; ++i) StoreBig64((u8 *)digest + 8 * i, state->h[i]);
}

bool CryptEd25519Verify(const u8 publicKey[CRYPT_ED25519_PUBLIC_KEY_BYTES],
                        const u8 signature[CRYPT_ED25519_SIGNATURE_BYTES], u64 bytes, const void *message) {
    const Curve &c = TheCurve();
    const u8 *s = signature + 32;
    if (!BelowOrder(s)) return false;
    Point minusA;
    // Unpacking the key already negated turns the later subtraction into a plain PointAdd.
    if (!Decompress(&minusA, publicKey, c, true)) return false;
    // k = SHA-512(R || A || message) mod L; the signature holds when [S]B - [k]A encodes to R.
    CryptSha512State sha;
    CryptSha512Init(&sha);
    CryptSha512Update(&sha, 32, signature);
    CryptSha512Update(&sha, 32, publicKey);
    CryptSha512Update(&sha, bytes, message);
    u8 digest[64];
    CryptSha512Final(&sha, digest);
    i64 wide[64];
    // Widened to signed limbs, because the reduction works in place and passes through negative
    // values.
    for (u32 i = 0; i < 64; ++i) wide[i] = digest[i];
    u8 k[32];
    ReduceModOrder(k, wide);
    Point p, q;
    PointMul(&p, minusA, k, c);
    PointMul(&q, c.base, s, c);
    PointAdd(&p, q, c);
    u8 check[32];
    PointPack(check, p);
    // R is compared in its encoded form, so it never has to be unpacked into a point.
    return memcmp(check, signature, 32) == 0;
}
