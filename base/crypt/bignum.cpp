#include "base/crypt/bignum.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/crypt/cryptconst.h"
#include "base/rtl/array.h"

#include <bit>
#include <cstring>
#include <utility>

static_assert(std::endian::native == std::endian::little, "the words are handed out as little-endian bytes");

namespace {

constexpr u32 BIGNUM_CHUNK_WORDS = 64;
constexpr u32 VAL_BITS = 8 * sizeof(CBigNum::Val);

// Stack scratch in words: enough for the double-length products and the quotients of 2048-bit work,
// with a spare word for the division's top digit. Larger numbers move onto the heap.
constexpr u32 SCRATCH_WORDS = 2 * 64 + 4;

using Val = CBigNum::Val;

u32 HighBitPos(u32 value) {
    return value ? 31 - (u32)std::countl_zero(value) : 0;
}

// r[0, an + bn) = a x b; r aliases neither input.
void MulWords(Val *r, const Val *a, u32 an, const Val *b, u32 bn) {
    memset(r, 0, (an + bn) * sizeof(Val));
    for (u32 i = 0; i < an; ++i) {
        u64 ai = a[i];
        u64 carry = 0;
        Val *ri = r + i;
        for (u32 j = 0; j < bn; ++j) {
            u64 t = ai * b[j] + ri[j] + carry;
            ri[j] = (Val)t;
            carry = t >> 32;
        }
        ri[bn] = (Val)carry;
    }
}

// r[0, 2n) = a x a; each cross product is formed once and counted twice.
void SqrWords(Val *r, const Val *a, u32 n) {
    memset(r, 0, 2 * n * sizeof(Val));
    for (u32 i = 0; i + 1 < n; ++i) {
        u64 ai = a[i];
        u64 carry = 0;
        for (u32 j = i + 1; j < n; ++j) {
            u64 t = ai * a[j] + r[i + j] + carry;
            r[i + j] = (Val)t;
            carry = t >> 32;
        }
        r[i + n] = (Val)carry;
    }
    // Double the cross products.
    Val top = 0;
    for (u32 k = 0; k < 2 * n; ++k) {
        Val w = r[k];
        r[k] = (w << 1) | top;
        top = w >> 31;
    }
    // Add the squares on the diagonal.
    u64 carry = 0;
    for (u32 i = 0; i < n; ++i) {
        u64 p = (u64)a[i] * a[i];
        u64 s = (u64)r[2 * i] + (Val)p + carry;
        r[2 * i] = (Val)s;
        s = (u64)r[2 * i + 1] + (p >> 32) + (s >> 32);
        r[2 * i + 1] = (Val)s;
        carry = s >> 32;
    }
}

// Long division (Knuth's algorithm D) of u[0, m + n] by v[0, n), where u[m + n] is a spare top word that
// the caller set to 0 and v's highest word has its top bit set. The remainder is left in u[0, n); the
// quotient's m + 1 words go to q when it is not null.
void DivWords(Val *u, u32 m, const Val *v, u32 n, Val *q) {
    const u64 vTop = v[n - 1];
    const u64 vNext = n >= 2 ? v[n - 2] : 0;
    for (u32 j = m + 1; j-- > 0;) {
        u64 num = ((u64)u[j + n] << 32) | u[j + n - 1];
        u64 qhat = num / vTop;
        u64 rhat = num - qhat * vTop;
        while (qhat >> 32 || (n >= 2 && qhat * vNext > ((rhat << 32) | u[j + n - 2]))) {
            --qhat;
            rhat += vTop;
            if (rhat >> 32) break;
        }
        // u[j, j + n] -= qhat x v
        u64 carry = 0;
        u64 borrow = 0;
        for (u32 i = 0; i < n; ++i) {
            u64 p = qhat * v[i] + carry;
            carry = p >> 32;
            u64 t = (u64)u[i + j] - (Val)p - borrow;
            u[i + j] = (Val)t;
            borrow = (t >> 32) & 1;
        }
        u64 t = (u64)u[j + n] - carry - borrow;
        u[j + n] = (Val)t;
        if ((i64)t < 0) {
            // qhat was one too large: add v back once.
            --qhat;
            u64 c = 0;
            for (u32 i = 0; i < n; ++i) {
                u64 s = (u64)u[i + j] + v[i] + c;
                u[i + j] = (Val)s;
                c = s >> 32;
            }
            u[j + n] += (Val)c;
        }
        if (q) q[j] = (Val)qhat;
    }
}

//============================================================================
// Montgomery arithmetic for odd moduli, on 64-bit limbs
//============================================================================

// Numbers here are n limbs, least significant first, below the modulus m; "Montgomery form" of x is
// x R mod m with R = 2^(64 n). Products are reduced by adding multiples of m that clear the low limbs
// instead of dividing.
using Limb = u64;

// a x b + c + *carry: returns the low limb, leaves the high limb in *carry (it cannot overflow).
inline Limb MulAdd(Limb a, Limb b, Limb c, Limb *carry) {
#ifdef __SIZEOF_INT128__
    // The additions on 64-bit halves: compilers keep these in registers, where 128-bit sums often go
    // through the stack.
    unsigned __int128 t = (unsigned __int128)a * b;
    Limb lo = (Limb)t, hi = (Limb)(t >> 64);
    lo += c;
    hi += lo < c;
    lo += *carry;
    hi += lo < *carry;
    *carry = hi;
    return lo;
#else
    u64 aLo = (u32)a, aHi = a >> 32, bLo = (u32)b, bHi = b >> 32;
    u64 ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    u64 mid = (ll >> 32) + (u32)lh + (u32)hl;
    u64 lo = (mid << 32) | (u32)ll;
    u64 hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    lo += c;
    hi += lo < c;
    lo += *carry;
    hi += lo < *carry;
    *carry = hi;
    return lo;
#endif
}

// a + b + *carry (carry 0 or 1), leaving the new carry.
inline Limb AddCarry(Limb a, Limb b, Limb *carry) {
    Limb s = a + *carry;
    Limb c = s < a;
    s += b;
    *carry = c + (s < b);
    return s;
}

// -m0^-1 mod 2^64 for odd m0, by Newton's iteration (each step doubles the correct low bits).
Limb MontInverse(Limb m0) {
    Limb x = m0; // correct to 3 bits: m0 x m0 = 1 mod 8 for odd m0
    for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
    return 0 - x;
}

// Arithmetic modulo an odd m of n limbs. N is n when it is fixed at compile time (0: taken from the
// object), so that the common sizes get loops the compiler unrolls and keeps in registers.
template <u32 N> struct TMont {
    const Limb *m_modulus;
    u32 m_nDynamic;
    Limb m_inv; // -m^-1 mod 2^64

    u32 Count() const { return N ? N : m_nDynamic; }

    // r = t mod m, for t below 2m held in n limbs plus a carry.
    void FinalSubtract(Limb *r, const Limb *t, Limb topCarry) const {
        const u32 n = Count();
        // Compare t with m unless the carry already makes it larger; equal counts as larger.
        bool subtract = true;
        if (!topCarry) {
            for (u32 i = n; i-- > 0;) {
                if (t[i] != m_modulus[i]) {
                    subtract = t[i] > m_modulus[i];
                    break;
                }
            }
        }
        if (subtract) {
            Limb borrow = 0;
            for (u32 i = 0; i < n; ++i) {
                Limb d = t[i] - m_modulus[i];
                Limb b = t[i] < m_modulus[i];
                r[i] = d - borrow;
                borrow = b | (d < borrow);
            }
        } else if (r != t) {
            memcpy(r, t, n * sizeof(Limb));
        }
    }

    // r = t R^-1 mod m for t of 2n limbs below m R (r may not alias t, whose limbs are overwritten).
    // Adding u x m at limb i clears t[i]; two such rows run together, so that their carry chains overlap.
    void Reduce(Limb *r, Limb *t) const {
        const u32 n = Count();
        Limb topCarry = 0; // carry into the limb after the last one the rows so far reached
        u32 i = 0;
        for (; i + 2 <= n; i += 2) {
            Limb *ti = t + i;
            Limb u0 = ti[0] * m_inv, c0 = 0;
            MulAdd(u0, m_modulus[0], ti[0], &c0);
            Limb x = MulAdd(u0, m_modulus[1], ti[1], &c0);
            Limb u1 = x * m_inv, c1 = 0;
            MulAdd(u1, m_modulus[0], x, &c1);
#pragma GCC unroll 4
            for (u32 j = 2; j < n; ++j) {
                x = MulAdd(u0, m_modulus[j], ti[j], &c0);
                ti[j] = MulAdd(u1, m_modulus[j - 1], x, &c1);
            }
            Limb cc = topCarry;
            x = AddCarry(ti[n], c0, &cc);
            ti[n] = MulAdd(u1, m_modulus[n - 1], x, &c1);
            ti[n + 1] = AddCarry(ti[n + 1], c1, &cc);
            topCarry = cc;
        }
        if (i < n) {
            Limb *ti = t + i;
            Limb u = ti[0] * m_inv, carry = 0;
            MulAdd(u, m_modulus[0], ti[0], &carry);
            for (u32 j = 1; j < n; ++j) ti[j] = MulAdd(u, m_modulus[j], ti[j], &carry);
            Limb c = topCarry;
            ti[n] = AddCarry(ti[n], carry, &c);
            topCarry = c;
        }
        FinalSubtract(r, t + n, topCarry);
    }

    // t[0, 2n) = a x b. Rows of b's limbs go two at a time, as in Reduce.
    void MulWide(Limb *t, const Limb *a, const Limb *b) const {
        const u32 n = Count();
        for (u32 j = 0; j < n; ++j) t[j] = 0;
        u32 i = 0;
        for (; i + 2 <= n; i += 2) {
            Limb b0 = b[i], b1 = b[i + 1], c0 = 0, c1 = 0;
            Limb *ti = t + i;
            ti[0] = MulAdd(a[0], b0, ti[0], &c0);
#pragma GCC unroll 4
            for (u32 j = 1; j < n; ++j) {
                Limb x = MulAdd(a[j], b0, ti[j], &c0);
                ti[j] = MulAdd(a[j - 1], b1, x, &c1);
            }
            ti[n] = MulAdd(a[n - 1], b1, c0, &c1);
            ti[n + 1] = c1;
        }
        if (i < n) {
            Limb bi = b[i], carry = 0;
            Limb *ti = t + i;
            for (u32 j = 0; j < n; ++j) ti[j] = MulAdd(a[j], bi, ti[j], &carry);
            ti[n] = carry;
        }
    }

    // t[0, 2n) = a x a; each cross product is formed once and counted twice. Row i adds a[j] a[i] for
    // j > i; two rows go together while the second has at least one product.
    void SqrWide(Limb *t, const Limb *a) const {
        const u32 n = Count();
        for (u32 j = 0; j < n; ++j) t[j] = 0;
        t[2 * n - 1] = 0;
        u32 i = 0;
        for (; i + 3 <= n; i += 2) {
            Limb a0 = a[i], a1 = a[i + 1], c0 = 0, c1 = 0;
            Limb *ti = t + i;
            ti[i + 1] = MulAdd(a[i + 1], a0, ti[i + 1], &c0);
            ti[i + 2] = MulAdd(a[i + 2], a0, ti[i + 2], &c0);
#pragma GCC unroll 4
            for (u32 j = i + 3; j < n; ++j) {
                Limb x = MulAdd(a[j], a0, ti[j], &c0);
                ti[j] = MulAdd(a[j - 1], a1, x, &c1);
            }
            ti[n] = MulAdd(a[n - 1], a1, c0, &c1);
            ti[n + 1] = c1;
        }
        for (; i + 1 < n; ++i) {
            Limb ai = a[i], carry = 0;
            Limb *ti = t + i;
            for (u32 j = i + 1; j < n; ++j) ti[j] = MulAdd(a[j], ai, ti[j], &carry);
            ti[n] = carry;
        }
        // Double the cross products and add the squares on the diagonal.
        Limb top = 0, carry = 0;
        for (u32 i = 0; i < n; ++i) {
            Limb lo = t[2 * i], hi = t[2 * i + 1];
            Limb doubledLo = (lo << 1) | top;
            Limb doubledHi = (hi << 1) | (lo >> 63);
            top = hi >> 63;
            Limb sqHi = 0;
            Limb sqLo = MulAdd(a[i], a[i], 0, &sqHi);
            t[2 * i] = AddCarry(doubledLo, sqLo, &carry);
            t[2 * i + 1] = AddCarry(doubledHi, sqHi, &carry);
        }
    }

    // r = a b R^-1 mod m and r = a a R^-1 mod m, with 2n limbs of scratch; r may alias the inputs.
    void Mul(Limb *r, const Limb *a, const Limb *b, Limb *wide) const {
        MulWide(wide, a, b);
        Reduce(r, wide);
    }
    void Sqr(Limb *r, const Limb *a, Limb *wide) const {
        SqrWide(wide, a);
        Reduce(r, wide);
    }

    // r = base ^ exponent R^-1 mod m, from table[0] = base R mod m (a table of tableCount entries of n
    // limbs, filled here with the odd powers), for an exponent of exponentBits bits (the top one set).
    void Power(Limb *r, Limb *table, u32 tableCount, const u32 *exponent, u32 exponentBits, u32 windowBits,
               Limb *wide) const {
        const u32 n = Count();
        auto bit = [exponent](u32 i) { return (exponent[i / 32] >> (i % 32)) & 1; };
        // table[k] = base^(2k + 1), in Montgomery form.
        if (tableCount > 1) {
            Sqr(r, table, wide);
            for (u32 k = 1; k < tableCount; ++k) Mul(table + k * n, table + (k - 1) * n, r, wide);
        }
        // Left to right over the exponent: zero bits square; otherwise a window of up to windowBits bits
        // that ends in a 1 squares once per bit and multiplies by its odd power.
        bool started = false;
        for (u32 i = exponentBits; i-- > 0;) {
            if (!bit(i)) {
                Sqr(r, r, wide);
                continue;
            }
            u32 low = i + 1 >= windowBits ? i + 1 - windowBits : 0;
            while (!bit(low)) ++low;
            u32 value = 0;
            for (u32 k = i + 1; k-- > low;) value = (value << 1) | bit(k);
            const Limb *power = table + (value >> 1) * n;
            if (started) {
                for (u32 k = low; k <= i; ++k) Sqr(r, r, wide);
                Mul(r, r, power, wide);
            } else {
                memcpy(r, power, n * sizeof(Limb));
                started = true;
            }
            i = low;
        }
        // Out of Montgomery form: r R^-1 is one reduction of r itself.
        memset(wide, 0, 2 * n * sizeof(Limb));
        memcpy(wide, r, n * sizeof(Limb));
        Reduce(r, wide);
    }
};

// The window width for an exponent of the given bits: wider windows save multiplications but cost a
// table of 2^(width - 1) odd powers.
u32 MontWindowBits(u32 exponentBits) {
    if (exponentBits > 671) return 6;
    if (exponentBits > 239) return 5;
    if (exponentBits > 79) return 4;
    if (exponentBits > 23) return 3;
    return 1;
}

// Limbs kept on the stack: the whole exponentiation of a 2048-bit modulus fits.
constexpr u32 MONT_STACK_LIMBS = 32 * (32 + 5);

} // namespace

CBigNum::CBigNum()
    : m_data(nullptr), m_alloc(0), m_count(0), m_chunkSize(BIGNUM_CHUNK_WORDS), m_lent(false) {}

CBigNum::CBigNum(Val *lentWords, u32 lentCount)
    : m_data(lentWords), m_alloc(lentCount), m_count(0), m_chunkSize(BIGNUM_CHUNK_WORDS), m_lent(true) {}

CBigNum::CBigNum(CBigNum &&other) : CBigNum() {
    if (other.m_lent) {
        Copy(other);
    } else {
        Swap(other);
    }
}

CBigNum &CBigNum::operator=(CBigNum &&other) {
    // Lent words never change hands.
    if (m_lent || other.m_lent) {
        Copy(other);
    } else {
        Swap(other);
    }
    return *this;
}

CBigNum::~CBigNum() {
    if (!m_lent) MemFree(m_data);
}

CBigNum CBigNum::CBigNumFromUint(u32 value) {
    CBigNum n;
    n.SetUint(value);
    return n;
}

CBigNum CBigNum::CBigNumFromBytes(u32 bytes, const void *data) {
    CBigNum n;
    n.SetBytes(bytes, data);
    return n;
}

CBigNum::Val CBigNum::operator[](u32 index) const {
    ASSERT(index < m_count);
    return m_data[index];
}

void CBigNum::SetCount(u32 count) {
    if (count > m_alloc) {
        u32 alloc = ArrayCalcAlloc(count, m_alloc, m_chunkSize);
        Val *block;
        if (m_lent) {
            block = (Val *)ALLOC(alloc * (u32)sizeof(Val));
            if (m_count) memcpy(block, m_data, m_count * sizeof(Val));
            m_lent = false;
        } else {
            block = (Val *)ArrayRealloc(m_data, alloc * (u32)sizeof(Val));
            if (block != m_data) {
                if (m_count) memcpy(block, m_data, m_count * sizeof(Val));
                MemFree(m_data);
            }
        }
        m_data = block;
        m_alloc = alloc;
    }
    m_count = count;
}

void CBigNum::Trim() {
    while (m_count && !m_data[m_count - 1]) --m_count;
}

void CBigNum::Swap(CBigNum &other) {
    std::swap(m_data, other.m_data);
    std::swap(m_alloc, other.m_alloc);
    std::swap(m_count, other.m_count);
    std::swap(m_chunkSize, other.m_chunkSize);
    std::swap(m_lent, other.m_lent);
}

void CBigNum::AssertNormal() const {
    u32 thisCount = m_count;
    ASSERTMSG(!thisCount || m_data[thisCount - 1], "!thisCount || (*this)[thisCount - 1]");
}

void CBigNum::SetUint(u32 value) {
    SetCount(value ? 1 : 0);
    if (value) m_data[0] = value;
}

void CBigNum::SetBytes(u32 bytes, const void *data) {
    ASSERT(data || !bytes);
    u32 words = (bytes + 3) / 4;
    SetCount(words);
    if (words) {
        m_data[words - 1] = 0;
        memcpy(m_data, data, bytes);
    }
    Trim();
}

const void *CBigNum::GetData(u32 *bytes) const {
    if (bytes) *bytes = m_count * (u32)sizeof(Val);
    return m_data;
}

void CBigNum::Copy(const CBigNum &source) {
    if (&source == this) return;
    SetCount(source.m_count);
    if (m_count) memcpy(m_data, source.m_data, m_count * sizeof(Val));
}

int CBigNum::Compare(const CBigNum &a) const {
    u32 thisCount = m_count;
    u32 compCount = a.m_count;
    ASSERTMSG(!thisCount || (*this)[thisCount - 1], "!thisCount || (*this)[thisCount - 1]");
    ASSERTMSG(!compCount || a[compCount - 1], "!compCount || a[compCount - 1]");
    if (thisCount != compCount) return thisCount > compCount ? 1 : -1;
    for (u32 i = thisCount; i-- > 0;) {
        if (m_data[i] != a.m_data[i]) return m_data[i] > a.m_data[i] ? 1 : -1;
    }
    return 0;
}

void CBigNum::Multiply(const CBigNum &a, const CBigNum &b) {
    if (!a.m_count || !b.m_count) {
        SetCount(0);
        return;
    }
    if (this == &a || this == &b) {
        TBigNumTemp<SCRATCH_WORDS> product;
        product.Multiply(a, b);
        Copy(product);
        return;
    }
    SetCount(a.m_count + b.m_count);
    MulWords(m_data, a.m_data, a.m_count, b.m_data, b.m_count);
    Trim();
}

void CBigNum::Square(const CBigNum &a) {
    if (!a.m_count) {
        SetCount(0);
        return;
    }
    if (this == &a) {
        TBigNumTemp<SCRATCH_WORDS> product;
        product.Square(a);
        Copy(product);
        return;
    }
    SetCount(2 * a.m_count);
    SqrWords(m_data, a.m_data, a.m_count);
    Trim();
}

void CBigNum::ShiftLeft(const CBigNum &a, u32 b) {
    ASSERT(b < 8 * sizeof(Val));
    u32 n = a.m_count;
    if (!n) {
        SetCount(0);
        return;
    }
    if (!b) {
        Copy(a);
        return;
    }
    // Runs from the top down so that this may be a.
    Val top = a.m_data[n - 1] >> (VAL_BITS - b);
    SetCount(n + 1);
    m_data[n] = top;
    for (u32 i = n - 1; i > 0; --i) m_data[i] = (a.m_data[i] << b) | (a.m_data[i - 1] >> (VAL_BITS - b));
    m_data[0] = a.m_data[0] << b;
    Trim();
}

void CBigNum::ShiftRight(const CBigNum &a, u32 b) {
    ASSERT(b < 8 * sizeof(Val));
    u32 n = a.m_count;
    if (!b) {
        Copy(a);
        return;
    }
    if (this != &a) SetCount(n);
    // Runs from the bottom up so that this may be a.
    for (u32 i = 0; i + 1 < n; ++i) m_data[i] = (a.m_data[i] >> b) | (a.m_data[i + 1] << (VAL_BITS - b));
    if (n) m_data[n - 1] = a.m_data[n - 1] >> b;
    Trim();
}

void CBigNum::SetBitRange(u32 firstBit, u32 bitCount) {
    if (!bitCount) {
        SetCount(0);
        return;
    }
    u32 endBit = firstBit + bitCount;
    ASSERT(endBit > firstBit);
    SetCount((endBit + VAL_BITS - 1) / VAL_BITS);
    memset(m_data, 0, m_count * sizeof(Val));
    for (u32 w = firstBit / VAL_BITS; w < m_count; ++w) {
        u32 lo = w * VAL_BITS;
        u32 from = firstBit > lo ? firstBit - lo : 0;
        u32 to = endBit - lo < VAL_BITS ? endBit - lo : VAL_BITS; // exclusive
        Val mask = (to == VAL_BITS ? ~(Val)0 : (((Val)1 << to) - 1)) & ~(((Val)1 << from) - 1);
        m_data[w] = mask;
    }
}

void CBigNum::ModInPlace(const CBigNum &b) {
    u32 n = b.m_count;
    if (m_count < n) return;
    u32 m = m_count - n;
    SetCount(m_count + 1);
    m_data[m + n] = 0;
    DivWords(m_data, m, b.m_data, n, nullptr);
    m_count = n;
    Trim();
}

void CBigNum::Divide(const CBigNum &a, const CBigNum &b, CBigNum *remainder, CBigNum *quotient) {
    ASSERTMSG(!remainder || remainder != quotient, "instance != remainder");
    a.AssertNormal();
    ASSERT(b.Count() && b[b.Count() - 1]);
    if (a.Compare(b) < 0) {
        if (remainder) remainder->Copy(a);
        if (quotient) quotient->SetCount(0);
        return;
    }

    // Scale both so that the divisor's top bit is set; the quotient is unchanged and the remainder comes
    // out scaled by the same factor.
    u32 s = VAL_BITS - 1 - HighBitPos(b.m_data[b.m_count - 1]);
    TBigNumTemp<SCRATCH_WORDS> u;
    TBigNumTemp<SCRATCH_WORDS / 2> v;
    u.ShiftLeft(a, s);
    v.ShiftLeft(b, s);
    u32 n = v.m_count;
    u32 m = u.m_count - n;
    u.SetCount(u.m_count + 1);
    u.m_data[m + n] = 0;

    TBigNumTemp<SCRATCH_WORDS> q;
    q.SetCount(m + 1);
    DivWords(u.m_data, m, v.m_data, n, q.m_data);
    q.Trim();

    u.m_count = n;
    u.Trim();
    if (remainder) remainder->ShiftRight(u, s);
    if (quotient) quotient->Copy(q);
}

void CBigNum::Mod(const CBigNum &a, const CBigNum &b) {
    a.AssertNormal();
    ASSERT(b.Count() && b[b.Count() - 1]);
    ASSERTMSG(HighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1,
              "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    if (this == &b) {
        TBigNumTemp<SCRATCH_WORDS> r;
        r.Mod(a, b);
        Copy(r);
        return;
    }
    Copy(a);
    ModInPlace(b);
}

void CBigNum::PowMod(const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus) {
    base.AssertNormal();
    exponent.AssertNormal();
    const CBigNum &b = modulus;
    ASSERT(b.Count() && b[b.Count() - 1]);

    // The inputs are only read until the result is stored at the very end, so they may alias this.
    if (modulus.m_data[0] & 1) {
        PowModOdd(base, exponent, modulus);
        return;
    }

    // Window table: t[d] = base ^ d mod modulus; t[1] is base itself.
    TBigNumTemp<SCRATCH_WORDS> t2, t3;
    {
        TBigNumTemp<SCRATCH_WORDS> product;
        product.Square(base);
        Divide(product, modulus, &t2, nullptr);
        product.Multiply(t2, base);
        Divide(product, modulus, &t3, nullptr);
    }
    const CBigNum *table[4] = {nullptr, &base, &t2, &t3};

    // Pre-shifted modulus N = modulus x 2^s with its top bit set; the running value r carries the same
    // factor 2^s, so each reduction is a plain remainder by N.
    u32 s = VAL_BITS - 1 - HighBitPos(modulus.m_data[modulus.m_count - 1]);
    TBigNumTemp<SCRATCH_WORDS / 2> n;
    n.ShiftLeft(modulus, s);

    TBigNumTemp<SCRATCH_WORDS> r, p;
    // The value 1, scaled. A modulus of 1 reduces everything, 1 included, to 0.
    if (modulus.m_count == 1 && modulus.m_data[0] == 1) {
        r.SetCount(0);
    } else {
        r.SetBitRange(s, 1);
    }

    bool started = false;
    for (u32 w = exponent.m_count; w-- > 0;) {
        Val word = exponent.m_data[w];
        for (int shift = VAL_BITS - 2; shift >= 0; shift -= 2) {
            u32 d = (word >> shift) & 3;
            if (started) {
                for (int k = 0; k < 2; ++k) {
                    p.Square(r);
                    p.ShiftRight(p, s);
                    p.ModInPlace(n);
                    r.Swap(p);
                }
            }
            if (d) {
                p.Multiply(r, *table[d]);
                p.ModInPlace(n);
                r.Swap(p);
                started = true;
            }
        }
    }
    ShiftRight(r, s);
}

void CBigNum::PowModOdd(const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus) {
    // x^0 is 1, and everything is 0 modulo 1.
    if (modulus.m_count == 1 && modulus.m_data[0] == 1) {
        SetCount(0);
        return;
    }
    if (!exponent.m_count) {
        SetUint(1);
        return;
    }

    const u32 n = (modulus.m_count + 1) / 2;
    const u32 exponentBits =
        (exponent.m_count - 1) * VAL_BITS + HighBitPos(exponent.m_data[exponent.m_count - 1]) + 1;
    const u32 windowBits = MontWindowBits(exponentBits);
    const u32 tableCount = 1u << (windowBits - 1);
    // The modulus, the running value, the wide product and the table of odd powers.
    const u32 limbs = n + n + 2 * n + tableCount * n;
    Limb stackLimbs[MONT_STACK_LIMBS];
    Limb *scratch = limbs <= MONT_STACK_LIMBS ? stackLimbs : (Limb *)ALLOC(limbs * (u32)sizeof(Limb));
    Limb *m = scratch, *r = m + n, *wide = r + n, *table = wide + 2 * n;

    memset(m, 0, n * sizeof(Limb));
    memcpy(m, modulus.m_data, modulus.m_count * sizeof(Val));
    const Limb inv = MontInverse(m[0]);

    // table[0] = base R mod m, taken by one division: (base x 2^(64 n)) mod m.
    {
        TBigNumTemp<SCRATCH_WORDS> shifted, reduced;
        shifted.SetCount(2 * n + base.m_count);
        memset(shifted.m_data, 0, 2 * n * sizeof(Val));
        if (base.m_count) memcpy(shifted.m_data + 2 * n, base.m_data, base.m_count * sizeof(Val));
        shifted.Trim();
        Divide(shifted, modulus, &reduced, nullptr);
        memset(table, 0, n * sizeof(Limb));
        if (reduced.m_count) memcpy(table, reduced.m_data, reduced.m_count * sizeof(Val));
    }
    // The sizes of the key agreement (512 bits) and the login encryption (2048 bits), and the one between.
    switch (n) {
    case 8:
        TMont<8>{m, n, inv}.Power(r, table, tableCount, exponent.m_data, exponentBits, windowBits, wide);
        break;
    case 16:
        TMont<16>{m, n, inv}.Power(r, table, tableCount, exponent.m_data, exponentBits, windowBits, wide);
        break;
    case 32:
        TMont<32>{m, n, inv}.Power(r, table, tableCount, exponent.m_data, exponentBits, windowBits, wide);
        break;
    default:
        TMont<0>{m, n, inv}.Power(r, table, tableCount, exponent.m_data, exponentBits, windowBits, wide);
        break;
    }

    SetCount(2 * n);
    memcpy(m_data, r, n * sizeof(Limb));
    Trim();
    if (scratch != stackLimbs) FREE(scratch);
}

void CBigNum::SetRandom(u32 bits, CBigNum *seed) {
    ASSERT(seed != this);
    ASSERT(seed);
    if (!seed->m_count) {
        seed->SetCount(1);
        seed->m_data[0] = BIGNUM_RANDOM_EMPTY_SEED;
    }
    u32 words = (bits + VAL_BITS - 1) / VAL_BITS;
    u32 seedCount = seed->m_count;
    SetCount(words);
    u32 k = 0; // next seed word
    for (u32 i = 0; i < words; ++i) {
        u32 c = seed->m_data[k];
        if (i < seedCount) c ^= BIGNUM_RANDOM_SEED_XOR;
        c = (c * 48271u + c / 44488u) & 0x7FFFFFFF;
        Val low = c & 0xFFFF;
        c = (c * 48271u + c / 44488u) & 0x7FFFFFFF;
        m_data[i] = low | ((c & 0xFFFF) << 16);
        seed->m_data[k] = c;
        k = k + 1 == seedCount ? 0 : k + 1;
    }
    if (words) {
        u32 topBits = bits - VAL_BITS * (words - 1);
        if (topBits < VAL_BITS) m_data[words - 1] &= ((Val)1 << topBits) - 1;
        // The word after the last one used comes first.
        if (k) {
            TBigNumTemp<SCRATCH_WORDS> rotated;
            rotated.SetCount(seedCount);
            for (u32 i = 0; i < seedCount; ++i) rotated.m_data[i] = seed->m_data[(k + i) % seedCount];
            memcpy(seed->m_data, rotated.m_data, seedCount * sizeof(Val));
        }
    }
    Trim();
}
